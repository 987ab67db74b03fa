/*
 * Changes the workbench's state on behalf of the front ends and tells the listeners. A load runs
 * Read, which touches no set, then Apply, which hands the result to the set of its role; a new
 * sample also settles the selection, the history and the lifetimes, in that order. Selection
 * commands change mask, count and sample colours together through selection(), then go through
 * SelectionChanged, which records an undo step by comparing the mask with committed_. Undo and
 * redo go through Flip instead, so they are not recorded as new steps.
 */
#include "workbench/WorkbenchState.h"

#include "data/PixelCurves.h"
#include "trace/SumTrace.h"

#include <algorithm>
#include <utility>

namespace flim {
namespace {

// Tells a cancelled read from a failed one by its error, so the Apply functions can return before
// they touch a set.
bool Cancelled(const Result<SdtRead> &read) {
  return !read && read.error() == kSdtCancelled;
}

} // namespace

WorkbenchState::WorkbenchState(Maps maps) : maps_(maps) {
  sampleSet = std::make_unique<CFlimImage>();
  referenceSet = std::make_unique<CFlimImage>();
  backgroundSet = std::make_unique<CFlimImage>();
  if (maps_ == Maps::Kept)
    sampleColours.assign(StartCells, StartColour);
  selectedCount = 0;
}

WorkbenchState::~WorkbenchState() = default;

// Without a picture the colours are a null pointer, so the selection functions keep mask and count
// with no map to paint.
Selection WorkbenchState::selection() {
  return {selectionMask, selectedCount, maps_ == Maps::Kept ? &sampleColours : nullptr};
}

const std::string &WorkbenchState::FileOf(SetRole role) const {
  switch (role) {
  case SetRole::Reference:
    return referenceFile_;
  case SetRole::Background:
    return backgroundFile_;
  case SetRole::Sample:
    break;
  }
  return sampleFile_;
}

Result<SdtRead> WorkbenchState::Read(const std::string &path, const SdtLoadOptions &options,
                                     OpenFailure openFailure) {
  return ReadSdtFile(path.c_str(), options, openFailure);
}

LoadOutcome WorkbenchState::Load(SetRole role, const std::string &path, int block, bool keepSelection) {
  SdtLoadOptions options;
  options.block = block;
  // without a picture there is no window to tell: the command line says it in its own words
  const OpenFailure openFailure = maps_ == Maps::Kept ? OpenFailure::Announced : OpenFailure::Quiet;
  return Apply(role, path, Read(path, options, openFailure), keepSelection);
}

LoadOutcome WorkbenchState::Apply(SetRole role, const std::string &path, Result<SdtRead> read,
                                  bool keepSelection) {
  switch (role) {
  case SetRole::Reference:
    return ApplyReference(path, std::move(read));
  case SetRole::Background:
    return ApplyBackground(path, std::move(read));
  case SetRole::Sample:
    break;
  }
  return ApplySample(path, std::move(read), keepSelection);
}

LoadOutcome WorkbenchState::ApplySample(const std::string &path, Result<SdtRead> read, bool keepSelection) {
  if (Cancelled(read))
    return LoadOutcome::Cancelled;
  // The old size is taken before Adopt, which replaces it; the comparison below needs both.
  const std::int32_t width = sampleSet->width();
  const std::int32_t height = sampleSet->height();
  if (!sampleSet->Adopt(std::move(read)))
    return LoadOutcome::Refused;
  // Photon sums are computed whatever displayMode_ holds, and the mode is not changed here:
  // PrepareSampleLoad has to run first for the two to agree.
  sampleSet->ComputeIntensity(IntensityMode::Sum);
  // One zero per channel. A negative count is raised to 0 first, since the cast would turn it into
  // a huge size.
  sumTrace.assign(static_cast<std::size_t>(std::max<int>(sampleSet->channelCount(), 0)), 0.0);
  // Another block of the same image keeps the pixels picked on the one before.
  if (keepSelection && sampleSet->width() == width && sampleSet->height() == height)
    CarrySelection(selection(), *sampleSet);
  else
    ClearSelection(selection(), *sampleSet);
  sampleFile_ = path;
  // Comes after the selection is settled, because it copies the mask as the new starting point.
  // Older steps hold pixel numbers of the image before.
  ResetHistory();
  // The analysis belongs to the sample just replaced. Listeners therefore hear Lifetimes first,
  // then Sets and Selection, with the new sample already in place.
  SetLifetimes(nullptr);
  Tell(StateChange::Sets);
  Tell(StateChange::Selection);
  return LoadOutcome::Loaded;
}

LoadOutcome WorkbenchState::ApplyReference(const std::string &path, Result<SdtRead> read) {
  if (Cancelled(read))
    return LoadOutcome::Cancelled;
  if (!referenceSet->Adopt(std::move(read)))
    return LoadOutcome::Refused;
  referenceFile_ = path;
  // Peaks whatever the display mode is; the next SetDisplayMode brings this set to the sample's
  // mode.
  referenceSet->ComputeIntensity(IntensityMode::Peak);
  referenceColours = BuiltMap(*referenceSet);
  Tell(StateChange::Sets);
  return LoadOutcome::Loaded;
}

LoadOutcome WorkbenchState::ApplyBackground(const std::string &path, Result<SdtRead> read) {
  if (Cancelled(read))
    return LoadOutcome::Cancelled;
  // A refused file leaves an empty set in place of the old one.
  backgroundSet = std::make_unique<CFlimImage>();
  // Cleared with the old set, so FileOf does not name a file whose curves are gone.
  backgroundFile_.clear();
  const bool loaded = backgroundSet->Adopt(std::move(read));
  if (loaded) {
    backgroundFile_ = path;
    backgroundSet->ComputeIntensity(IntensityMode::Peak);
    backgroundColours = BuiltMap(*backgroundSet);
  }
  // Told after a refusal too, as the old set is gone either way.
  Tell(StateChange::Sets);
  return loaded ? LoadOutcome::Loaded : LoadOutcome::Refused;
}

// Without a picture this gives an empty map, but the optional it is assigned to still holds a
// value. SetDisplayMode reads that as "this set is loaded" and recomputes its intensity.
ColourMap WorkbenchState::BuiltMap(const CFlimImage &set) const {
  return maps_ == Maps::Kept ? BuildColourMap(set, nullptr) : ColourMap();
}

void WorkbenchState::PrepareSampleLoad() {
  RestoreDisplayMode(IntensityMode::Sum);
}

// Changes the mode alone: unlike SetDisplayMode it recomputes no intensity and rebuilds no map.
void WorkbenchState::RestoreDisplayMode(IntensityMode mode) {
  displayMode_ = mode;
  Tell(StateChange::DisplayMode);
}

void WorkbenchState::SetDisplayMode(IntensityMode mode) {
  displayMode_ = mode;
  sampleSet->ComputeIntensity(mode);
  RecolourSelection(selection(), *sampleSet);
  if (referenceColours) {
    referenceSet->ComputeIntensity(mode);
    referenceColours = BuiltMap(*referenceSet);
  }
  if (backgroundColours) {
    backgroundSet->ComputeIntensity(mode);
    backgroundColours = BuiltMap(*backgroundSet);
  }
  Tell(StateChange::DisplayMode);
}

void WorkbenchState::SetShownSet(ShownSet shown) {
  shownSet_ = shown;
  Tell(StateChange::ShownSet);
}

// StateChange has no value for the contrast, so listeners hear of it as ShownSet.
void WorkbenchState::SetContrast(Contrast contrast) {
  contrast_ = contrast;
  Tell(StateChange::ShownSet);
}

// Do not hold the reference over a background load: ApplyBackground puts a new object in place,
// while the sample and reference adopt into the one they have.
const CFlimImage &WorkbenchState::Shown() const {
  switch (shownSet_) {
  case ShownSet::Reference:
    return *referenceSet;
  case ShownSet::Background:
    return *backgroundSet;
  case ShownSet::Sample:
    break;
  }
  return *sampleSet;
}

const ColourMap *WorkbenchState::ShownColours() const {
  switch (shownSet_) {
  case ShownSet::Reference:
    return referenceColours ? &*referenceColours : nullptr;
  case ShownSet::Background:
    return backgroundColours ? &*backgroundColours : nullptr;
  case ShownSet::Sample:
    break;
  }
  return &sampleColours;
}

// The threshold comes from the intensities last computed, so one portion can select different
// pixels in peak mode and in sum mode.
void WorkbenchState::SelectAbovePortion(double portion) {
  SelectAbove(selection(), *sampleSet, SelectThreshold(sampleSet->maxIntensity(), portion));
  SelectionChanged();
}

Result<void> WorkbenchState::SelectPixels(const std::vector<std::size_t> &pixels) {
  for (const std::size_t index : pixels) {
    if (index >= selectionMask.size())
      return Fail("pixel " + std::to_string(index) + " is outside the image of " +
                  std::to_string(selectionMask.size()) + " pixels");
    // a second mention of a pixel keeps it selected
    if (selectionMask[index] == 0)
      flim::TogglePixel(selection(), *sampleSet, index);
  }
  SelectionChanged();
  return {};
}

// SelectionChanged runs once after the loop, so the command is one undo step: with 3 of 400 pixels
// selected before, the step lists the other 397.
void WorkbenchState::SelectAll() {
  for (std::size_t i = 0; i < selectionMask.size(); ++i)
    if (selectionMask[i] == 0)
      flim::TogglePixel(selection(), *sampleSet, i);
  SelectionChanged();
}

bool WorkbenchState::TogglePixel(std::size_t index) {
  // The flim:: is needed: the member of the same name hides the free function, and the plain name
  // would mean this method.
  const bool selected = flim::TogglePixel(selection(), *sampleSet, index);
  SelectionChanged();
  return selected;
}

void WorkbenchState::Unselect() {
  sampleSet->ComputeIntensity(displayMode_);
  ClearSelection(selection(), *sampleSet);
  SelectionChanged();
}

void WorkbenchState::ApplyMask(std::vector<std::uint8_t> mask, Combine combine) {
  // pixels beyond the image (curves after the last row) are never in a mask
  if (mask.size() > ImagePixels(*sampleSet))
    mask.resize(ImagePixels(*sampleSet));
  // The function passed gets a pixel's present state and whether the mask holds it, and returns
  // the new state. With pixels 0 and 1 selected and a mask of 1 and 2, Replace gives 1 and 2, Add
  // gives 0, 1 and 2, Remove leaves 0.
  switch (combine) {
  case Combine::Replace:
    SetPixels(selection(), *sampleSet, mask, [](bool, bool inMask) { return inMask; });
    break;
  case Combine::Add:
    SetPixels(selection(), *sampleSet, mask, [](bool selected, bool inMask) { return selected || inMask; });
    break;
  case Combine::Remove:
    SetPixels(selection(), *sampleSet, mask, [](bool selected, bool inMask) { return selected && !inMask; });
    break;
  }
  SelectionChanged();
}

void WorkbenchState::KeepWithin(const std::vector<std::uint8_t> &mask) {
  SetPixels(selection(), *sampleSet, mask, [](bool selected, bool inMask) { return selected && inMask; });
  SelectionChanged();
}

// Tint and picture are derived from the analysis, so both are renewed before listeners are told. A
// null analysis empties them. Pointers from Lifetimes() may dangle afterwards unless the caller
// shares ownership.
void WorkbenchState::SetLifetimes(std::shared_ptr<const LifetimeAnalysis> analysis) {
  lifetimes_ = std::move(analysis);
  cursorPixels_ = lifetimes_ ? CursorTint(*lifetimes_, cursors_) : CursorPixels();
  RebuildPicture();
  Tell(StateChange::Lifetimes);
}

void WorkbenchState::SetPicture(Picture picture) {
  picture_ = picture;
  RebuildPicture();
  Tell(StateChange::Picture);
}

// Without a range the automatic one returns, but pictureRange_ keeps its last value until a
// lifetime map is next rebuilt.
void WorkbenchState::SetPictureRange(std::optional<LifetimeRange> range) {
  fixedRange_ = range.has_value();
  if (range)
    pictureRange_ = *range;
  RebuildPicture();
  Tell(StateChange::Picture);
}

// Clearing first matters, since PictureMap takes an empty map to mean there is no lifetime
// picture. picture_ survives a missing analysis, so the chosen map is painted once lifetimes
// arrive.
void WorkbenchState::RebuildPicture() {
  pictureColours_.clear();
  if (!lifetimes_ || picture_ == Picture::Intensity)
    return;
  if (!fixedRange_)
    pictureRange_ = AutoRange(PictureValues(*lifetimes_, picture_));
  pictureColours_ = PictureColours(*lifetimes_, picture_, pictureRange_);
}

const ColourMap *WorkbenchState::PictureMap() const {
  return pictureColours_.empty() ? nullptr : &pictureColours_;
}

void WorkbenchState::SetCursors(const CursorCircles &cursors) {
  cursors_ = cursors;
  cursorPixels_ = lifetimes_ ? CursorTint(*lifetimes_, cursors_) : CursorPixels();
  Tell(StateChange::Cursors);
}

// Without lifetimes nothing changes and nobody is told. With lifetimes but no cursor on, the mask
// is all zero and Replace clears the selection.
void WorkbenchState::SelectUnderCursors(Combine combine) {
  if (lifetimes_)
    ApplyMask(PixelsUnderCursors(*lifetimes_, cursors_), combine);
}

void WorkbenchState::BeginStroke() {
  strokeOpen_ = true;
}

// The step is the net difference since the last committed mask: clicks on pixels 5, 6 and 5 in one
// stroke record pixel 6 alone.
void WorkbenchState::EndStroke() {
  strokeOpen_ = false;
  SelectionChanged();
}

// A step is the list of pixels that differ from committed_, so a command that changes nothing adds
// none and keeps the redo steps. During a stroke committed_ stays as it was, but listeners are
// still told.
void WorkbenchState::SelectionChanged() {
  if (maps_ == Maps::Kept && !strokeOpen_) {
    std::vector<std::uint32_t> step;
    const std::size_t n = std::min(selectionMask.size(), committed_.size());
    for (std::size_t i = 0; i < n; ++i)
      if ((selectionMask[i] != 0) != (committed_[i] != 0))
        step.push_back(static_cast<std::uint32_t>(i));
    if (!step.empty()) {
      undo_.push_back(std::move(step));
      // The 101st step pushes out the oldest.
      if (undo_.size() > HistorySteps)
        undo_.erase(undo_.begin());
      // Redo steps were taken against a mask that this change has replaced; toggling them now
      // would give a selection that never existed.
      redo_.clear();
      committed_ = selectionMask;
    }
  }
  Tell(StateChange::Selection);
}

void WorkbenchState::ResetHistory() {
  undo_.clear();
  redo_.clear();
  committed_ = selectionMask;
}

// Toggling is its own inverse, so one list serves undo and redo. SelectionChanged is avoided
// because it would record the flip as a new step and empty redo_.
void WorkbenchState::Flip(const std::vector<std::uint32_t> &step) {
  for (const std::uint32_t index : step)
    flim::TogglePixel(selection(), *sampleSet, index);
  committed_ = selectionMask;
  Tell(StateChange::Selection);
}

// The step changes stacks before Flip tells the listeners, so CanUndo and CanRedo are already
// right when they ask.
void WorkbenchState::Undo() {
  if (undo_.empty())
    return;
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  Flip(redo_.back());
}

void WorkbenchState::Redo() {
  if (redo_.empty())
    return;
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  Flip(undo_.back());
}

void WorkbenchState::SumSelectionTrace() {
  HeldCurves curves(*sampleSet);
  std::string unused; // held curves are always read
  SumSelectionTrace(curves, unused);
}

// A failed read returns before the level is reset. No listener is told in either case, so the
// caller repaints the trace itself.
bool WorkbenchState::SumSelectionTrace(PixelCurves &curves, std::string &reason) {
  if (!SumSelection(*sampleSet, curves, selectionMask, sumTrace, reason))
    return false;
  bgLevel = 0;
  return true;
}

void WorkbenchState::SubtractLevelFromTrace() {
  SubtractLevel(sumTrace, bgLevel);
  // With the level back at 0, calling this again takes nothing more off.
  bgLevel = 0;
}

// The handle is the number stored with the listener; the counter only goes up, so a removed
// listener's handle is not given out again.
int WorkbenchState::Listen(Listener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void WorkbenchState::Unlisten(int handle) {
  std::erase_if(listeners_, [handle](const auto &entry) { return entry.first == handle; });
}

// The copy fixes who is called in this round: a listener removed meanwhile still hears this
// change, and one added hears the next.
void WorkbenchState::Tell(StateChange change) {
  // a listener may add or remove listeners
  const auto listeners = listeners_;
  for (const auto &[handle, listener] : listeners)
    listener(change);
}

} // namespace flim
