#pragma once

#include "base/Result.h"
#include "data/FlimImage.h"
#include "view/ColourMap.h"
#include "view/Selection.h"
#include "workbench/Lifetimes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace flim {

class PixelCurves;

// Which of the three sets a command works on, and which one the image shows.
enum class SetRole { Sample, Reference, Background };
using ShownSet = SetRole;

// How the image is drawn from the intensities, on the grid only: every map and output keeps the full
// range.
enum class Contrast { FullRange, Saturated, SquareRoot };

enum class LoadOutcome { Loaded, Refused, Cancelled };

// How a mask of pixels (a shape, a region, a phasor cursor) meets the selection.
enum class Combine { Replace, Add, Remove };

// What changed, for the listeners of the state.
enum class StateChange { Sets, DisplayMode, ShownSet, Selection, Lifetimes, Picture, Cursors };

// The workbench: the three data sets, the selection, the summed trace, the level and the colour maps
// that both windows and flim-batch work on, and every rule that changes them. A front end translates
// between its controls or arguments and these calls, and repaints when a listener is told.
class WorkbenchState {
public:
  // Without a picture (the command line) the colour maps are left empty and never built.
  enum class Maps { Kept, None };

  explicit WorkbenchState(Maps maps = Maps::Kept);
  WorkbenchState(const WorkbenchState &) = delete;
  WorkbenchState &operator=(const WorkbenchState &) = delete;
  ~WorkbenchState();

  // The state, in declared order. sumTrace and selectionMask are empty until the first successful
  // sample Load; the reference and background maps are absent until their set loads.
  std::unique_ptr<CFlimImage> sampleSet;
  std::unique_ptr<CFlimImage> backgroundSet;
  std::unique_ptr<CFlimImage> referenceSet;
  std::vector<double> sumTrace;
  std::vector<std::uint8_t> selectionMask;
  std::int32_t selectedCount = 0;
  double bgLevel = 0;

  ColourMap sampleColours;
  std::optional<ColourMap> referenceColours;
  std::optional<ColourMap> backgroundColours;

  // Mask, count and sample colours, to be changed only together through the selection functions.
  Selection selection();

  // What the window added: the file each set came from (the system's bytes; empty while it has
  // none), the display mode, the shown set and the contrast.
  const std::string &FileOf(SetRole role) const;
  IntensityMode displayMode() const { return displayMode_; }
  ShownSet shownSet() const { return shownSet_; }
  Contrast contrast() const { return contrast_; }

  // Loads: the first half reads a file and touches no set (any thread); the second applies what was
  // read to the set of role, with the steps of its Load. A sample of the same size as the one before
  // keeps the selection when keepSelection is set (another block of the same image).
  static Result<SdtRead> Read(const std::string &path, const SdtLoadOptions &options,
                              OpenFailure openFailure = OpenFailure::Announced);
  LoadOutcome Apply(SetRole role, const std::string &path, Result<SdtRead> read, bool keepSelection = false);
  LoadOutcome Load(SetRole role, const std::string &path, int block = 1, bool keepSelection = false);
  // The sample Load goes back to photon sums before its dialog, even when it is cancelled; a cancelled
  // or failed read leaves the mode as the dialog found it only through RestoreDisplayMode.
  void PrepareSampleLoad();
  void RestoreDisplayMode(IntensityMode mode);

  // Intensity of every loaded set in mode, and the maps anew; the selection stays.
  void SetDisplayMode(IntensityMode mode);
  void SetShownSet(ShownSet shown);
  void SetContrast(Contrast contrast);
  const CFlimImage &Shown() const;
  // The map of the shown set, absent while that set has none.
  const ColourMap *ShownColours() const;

  // Selection of the sample, each command as its button does it.
  void SelectAbovePortion(double portion);
  // Selects each listed pixel that is not selected yet; false with the first index outside the mask.
  Result<void> SelectPixels(const std::vector<std::size_t> &pixels);
  void SelectAll();
  bool TogglePixel(std::size_t index);
  // The pixels of mask (one entry per image pixel, non-zero: in it) made the selection, added to it or
  // taken from it, through the same functions as clicks. Pixels beyond the image are never in it.
  void ApplyMask(std::vector<std::uint8_t> mask, Combine combine);
  // Keeps only the selected pixels that mask holds.
  void KeepWithin(const std::vector<std::uint8_t> &mask);
  // "UnSelect": intensities anew in the display mode, every pixel clear.
  void Unselect();
  // The summed decay of the selection into sumTrace; the level goes back to 0. With curves, the counts
  // come from wherever the sample's are (held or read from its file): false with the read's reason.
  void SumSelectionTrace();
  bool SumSelectionTrace(PixelCurves &curves, std::string &reason);
  // "Subtract BG": bgLevel off every entry of sumTrace, then the level goes back to 0.
  void SubtractLevelFromTrace();

  // Lifetimes of the sample, computed by a front end (off its user-interface thread) with
  // lifetimeOptions; none until then, and none again after each sample Load.
  PhasorOptions lifetimeOptions;
  const LifetimeAnalysis *Lifetimes() const { return lifetimes_.get(); }
  void SetLifetimes(std::shared_ptr<const LifetimeAnalysis> analysis);
  // Why the last analysis gave no lifetimes, or what it was not calibrated by; empty when all was well.
  const std::string &lifetimeProblem() const { return lifetimeProblem_; }
  void SetLifetimeProblem(std::string problem) { lifetimeProblem_ = std::move(problem); }
  SelectionLifetimes SummedSelectionLifetimes() const {
    return SummedLifetimes(*sampleSet, selectionMask, lifetimes_.get());
  }
  // What the image paints; display only: every map, output and command of the selection keeps working
  // on the intensity. The range of a lifetime picture is its 2nd to 98th percentile unless set.
  Picture picture() const { return picture_; }
  void SetPicture(Picture picture);
  LifetimeRange pictureRange() const { return pictureRange_; }
  bool pictureRangeAuto() const { return !fixedRange_; }
  void SetPictureRange(std::optional<LifetimeRange> range);
  // The colours of the lifetime picture, absent while the intensity is shown or no lifetimes exist.
  const ColourMap *PictureMap() const;
  // The cursors of the phasor plot and, for each pixel, 1 + the cursor it lies under (0: none).
  const CursorCircles &cursors() const { return cursors_; }
  void SetCursors(const CursorCircles &cursors);
  const std::vector<std::uint8_t> &cursorTint() const { return cursorPixels_.tint; }
  std::size_t CursorPixelCount(std::size_t cursor) const { return cursorPixels_.counts[cursor]; }
  // The pixels under the cursors made the selection, added to it or taken from it.
  void SelectUnderCursors(Combine combine);

  // Undo and redo of selection changes, one step per command; a drag of clicks is one step between
  // BeginStroke and EndStroke. A sample Load starts a fresh history. Only with a picture: the command
  // line has nothing to undo.
  static constexpr std::size_t HistorySteps = 100;
  void BeginStroke();
  void EndStroke();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();

  // Listeners are told after each change; the handle removes one again.
  using Listener = std::function<void(StateChange)>;
  int Listen(Listener listener);
  void Unlisten(int handle);

private:
  void Tell(StateChange change);
  // After a selection command: the step into the history, then the listeners.
  void SelectionChanged();
  void ResetHistory();
  void RebuildPicture();
  // Each pixel of step toggled back to the other state.
  void Flip(const std::vector<std::uint32_t> &step);
  ColourMap BuiltMap(const CFlimImage &set) const;
  LoadOutcome ApplySample(const std::string &path, Result<SdtRead> read, bool keepSelection);
  LoadOutcome ApplyReference(const std::string &path, Result<SdtRead> read);
  LoadOutcome ApplyBackground(const std::string &path, Result<SdtRead> read);

  Maps maps_;
  IntensityMode displayMode_ = IntensityMode::Sum;
  ShownSet shownSet_ = ShownSet::Sample;
  Contrast contrast_ = Contrast::FullRange;
  std::string sampleFile_;
  std::string referenceFile_;
  std::string backgroundFile_;
  std::vector<std::pair<int, Listener>> listeners_;
  // A step is the pixels whose state it changed; committed_ is the mask after the last step.
  std::vector<std::vector<std::uint32_t>> undo_;
  std::vector<std::vector<std::uint32_t>> redo_;
  std::vector<std::uint8_t> committed_;
  bool strokeOpen_ = false;
  std::shared_ptr<const LifetimeAnalysis> lifetimes_;
  std::string lifetimeProblem_;
  Picture picture_ = Picture::Intensity;
  LifetimeRange pictureRange_;
  bool fixedRange_ = false;
  ColourMap pictureColours_;
  CursorCircles cursors_;
  CursorPixels cursorPixels_;
  int nextListener_ = 0;
};

} // namespace flim
