// The workbench's rules without any window: loads, display mode, shown set, selection and the summed
// trace, each as a table of what a command leaves behind.
#include "workbench/WorkbenchState.h"

#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using flim::IntensityMode;
using flim::LoadOutcome;
using flim::SetRole;
using flim::StateChange;
using flim::WorkbenchState;
using flim::test::SdtFixture;

// 4 x 4 pixels of 3 channels: pixel p holds p, 2p and 1 counts (sum 3p + 1, peak max(2p, 1)).
SdtFixture Sample() {
  // Pixel 15 is the brightest with 15, 30 and 1 counts: its sum is 46 and its peak 30, the two
  // maxima that the tests below expect. Pixel 0 still holds 1 count in the last channel.
  return flim::test::ImageFixture(4, 4, 3, [](int p, int c) {
    return static_cast<std::uint16_t>(c == 0 ? p : c == 1 ? 2 * p : 1);
  });
}

// One pixel of three channels, with a peak of 9 and a sum of 16, so that the two modes can be told
// apart here as well.
SdtFixture Curve() {
  return flim::test::CurveFixture({5, 9, 2});
}

// Counts entries that are exactly 1, independently of the running selectedCount, so that the two
// can be held against each other.
int Selected(const std::vector<std::uint8_t> &mask) {
  return static_cast<int>(std::count(mask.begin(), mask.end(), 1));
}

// The first sample is left in Peak mode with all 16 pixels selected, so mode and selection both
// have something to lose when the second one is loaded.
TEST(WorkbenchLoad, ASampleLoadStartsAFreshSelectionAndTraceInPhotonSums) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "a.sdt")), LoadOutcome::Loaded);
  state.SetDisplayMode(IntensityMode::Peak);
  state.SelectAll();
  state.PrepareSampleLoad();
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "b.sdt")), LoadOutcome::Loaded);
  EXPECT_EQ(state.displayMode(), IntensityMode::Sum);
  // The sum of pixel 15. A maximum still taken from peaks would be 30, so this shows that the
  // intensities follow the mode and not just its name.
  EXPECT_EQ(state.sampleSet->maxIntensity(), 3 * 15 + 1);
  EXPECT_EQ(state.selectedCount, 0);
  EXPECT_EQ(state.selectionMask, std::vector<std::uint8_t>(16, 0));
  // The trace has one entry per channel, not per pixel.
  EXPECT_EQ(state.sumTrace, std::vector<double>(3, 0.0));
  EXPECT_EQ(state.sampleColours.size(), 16u);
  EXPECT_EQ(state.FileOf(SetRole::Sample), flim::test::TestDir() + "/b.sdt");
}

TEST(WorkbenchLoad, AnotherBlockOfTheSameSizeKeepsTheSelection) {
  WorkbenchState state;
  const std::string path = flim::test::WriteSdt(Sample(), "a.sdt");
  ASSERT_EQ(state.Load(SetRole::Sample, path), LoadOutcome::Loaded);
  ASSERT_TRUE(state.SelectPixels({1, 5}));
  // No PrepareSampleLoad comes before this second load and the last argument is true. The new data
  // again has 16 pixels, so the old mask still fits it.
  ASSERT_EQ(state.Load(SetRole::Sample, path, 1, true), LoadOutcome::Loaded);
  EXPECT_EQ(state.selectedCount, 2);
  EXPECT_EQ(state.selectionMask[5], 1);
  // The load makes new colours for the picture, and a kept selection has to be painted into them
  // again.
  EXPECT_EQ(state.sampleColours[5], flim::SelectionColour);
}

struct RefusedLoad {
  const char *name;
  SetRole role;
  // 16 means that the pixels of good.sdt are still there, 0 that the refusal emptied the set.
  std::int32_t pixelsAfter; // of the set of role
};

class WorkbenchRefusal : public testing::TestWithParam<RefusedLoad> {};

// A refused file leaves the set as it was, apart from the background, which is then an empty set.
TEST_P(WorkbenchRefusal, LeavesTheSetAsItsLoadSays) {
  const RefusedLoad &row = GetParam();
  WorkbenchState state;
  const std::string good = flim::test::WriteSdt(Sample(), "good.sdt");
  // Something must be loaded first, otherwise a set that was kept and one that was emptied would
  // look the same.
  ASSERT_EQ(state.Load(row.role, good), LoadOutcome::Loaded);
  EXPECT_EQ(state.Load(row.role, flim::test::TestDir() + "/missing.sdt"), LoadOutcome::Refused);
  // Bound only after the refused load, so that it refers to the set the state holds by then.
  const CFlimImage &set = row.role == SetRole::Sample      ? *state.sampleSet
                          : row.role == SetRole::Reference ? *state.referenceSet
                                                           : *state.backgroundSet;
  EXPECT_EQ(set.pixelCount(), row.pixelsAfter);
  // The reason is found in the set itself, even where its earlier pixels were kept: a loadError
  // does not mean that the set is empty.
  EXPECT_EQ(set.loadError(), "cannot open the file (No such file or directory)");
  // The file name goes with the data. It stays while the pixels stay, and is empty for the emptied
  // background.
  EXPECT_EQ(state.FileOf(row.role).empty(), row.pixelsAfter == 0);
}

INSTANTIATE_TEST_SUITE_P(Roles, WorkbenchRefusal,
                         testing::Values(RefusedLoad{"Sample", SetRole::Sample, 16},
                                         RefusedLoad{"Reference", SetRole::Reference, 16},
                                         RefusedLoad{"Background", SetRole::Background, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sample() sums to 46 and Curve() to 16, so the maxima of 30 and 9 can only come from peak counts.
TEST(WorkbenchLoad, ReferenceAndBackgroundTakePeakCountsAndAMapOfTheirOwnSize) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  ASSERT_EQ(state.Load(SetRole::Reference, flim::test::WriteSdt(Sample(), "r.sdt")), LoadOutcome::Loaded);
  ASSERT_EQ(state.Load(SetRole::Background, flim::test::WriteSdt(Curve(), "b.sdt")), LoadOutcome::Loaded);
  EXPECT_EQ(state.referenceSet->maxIntensity(), 30);
  EXPECT_EQ(state.backgroundSet->maxIntensity(), 9);
  // The two maps may be absent, so this has to stop the test before they are dereferenced below.
  ASSERT_TRUE(state.referenceColours && state.backgroundColours);
  EXPECT_EQ(state.referenceColours->size(), 16u);
  EXPECT_EQ(state.backgroundColours->size(), 1u);
}

// Apply is handed a read result that already failed with kSdtCancelled, so the test needs neither
// a slow file nor a second thread. A cancel differs from a refusal, which would have emptied the
// background.
TEST(WorkbenchLoad, ACancelledReadChangesNothing) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Background, flim::test::WriteSdt(Sample(), "b.sdt")), LoadOutcome::Loaded);
  const CFlimImage *before = state.backgroundSet.get();
  EXPECT_EQ(state.Apply(SetRole::Background, "other.sdt", flim::Fail(flim::kSdtCancelled)),
            LoadOutcome::Cancelled);
  // Comparing addresses also catches a set that was replaced by another with the same contents.
  EXPECT_EQ(state.backgroundSet.get(), before);
  EXPECT_EQ(state.backgroundSet->pixelCount(), 16);
}

// Both sets are loaded from the same fixture, so a row expects the same maximum of each: 30 for
// peaks, 46 for sums.
struct ModeRow {
  const char *name;
  IntensityMode mode;
  std::int32_t sampleMax;
  std::int32_t referenceMax;
};

class WorkbenchDisplayMode : public testing::TestWithParam<ModeRow> {};

// After loading, the sample shows sums and the reference peaks. The Peak row therefore has to
// change the sample and the Sum row the reference, and neither passes if only one set is
// recomputed.
TEST_P(WorkbenchDisplayMode, RecomputesEveryLoadedSetAndKeepsTheSelection) {
  const ModeRow &row = GetParam();
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  ASSERT_EQ(state.Load(SetRole::Reference, flim::test::WriteSdt(Sample(), "r.sdt")), LoadOutcome::Loaded);
  ASSERT_TRUE(state.SelectPixels({3}));
  state.SetDisplayMode(row.mode);
  EXPECT_EQ(state.displayMode(), row.mode);
  EXPECT_EQ(state.sampleSet->maxIntensity(), row.sampleMax);
  EXPECT_EQ(state.referenceSet->maxIntensity(), row.referenceMax);
  EXPECT_EQ(state.selectedCount, 1);
  EXPECT_EQ(state.sampleColours[3], flim::SelectionColour);
  EXPECT_FALSE(state.backgroundColours) << "a set never loaded keeps no map";
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkbenchDisplayMode,
                         testing::Values(ModeRow{"Peak", IntensityMode::Peak, 30, 30},
                                         ModeRow{"Sum", IntensityMode::Sum, 46, 46}),
                         [](const auto &info) { return std::string(info.param.name); });

// The reference is never loaded here. It can be shown all the same, but ShownColours then answers
// null, which a caller has to expect.
TEST(WorkbenchShownSet, ShowsTheChosenSetAndItsMap) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  ASSERT_EQ(state.Load(SetRole::Background, flim::test::WriteSdt(Curve(), "b.sdt")), LoadOutcome::Loaded);
  // These addresses are taken once, before the loop, so the test also requires that SetShownSet
  // neither replaces a set nor moves a map.
  const struct {
    flim::ShownSet shown;
    const CFlimImage *set;
    const flim::ColourMap *map;
  } rows[] = {{flim::ShownSet::Reference, state.referenceSet.get(), nullptr},
              {flim::ShownSet::Background, state.backgroundSet.get(), &*state.backgroundColours},
              {flim::ShownSet::Sample, state.sampleSet.get(), &state.sampleColours}};
  for (const auto &row : rows) {
    state.SetShownSet(row.shown);
    EXPECT_EQ(&state.Shown(), row.set);
    EXPECT_EQ(state.ShownColours(), row.map);
  }
}

struct SelectRow {
  const char *name;
  // A plain function pointer, which is why the lambdas in the table below capture nothing and get
  // the state as their argument.
  void (*command)(WorkbenchState &);
  // Pixels selected after the command, including pixel 1 where the command leaves it selected.
  int selected;
};

class WorkbenchSelection : public testing::TestWithParam<SelectRow> {};

// After pixel 1 was selected by hand: each command as its button does it, count and colours in step.
TEST_P(WorkbenchSelection, KeepsMaskCountAndColoursTogether) {
  const SelectRow &row = GetParam();
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  // Pixel 1 has a sum of only 4, far below the threshold of the Portion row. It is counted there
  // only because that command adds to the selection instead of replacing it.
  state.TogglePixel(1);
  row.command(state);
  EXPECT_EQ(state.selectedCount, row.selected);
  EXPECT_EQ(Selected(state.selectionMask), row.selected);
  // Checks both directions: a selected pixel has the selection colour, and an unselected one has
  // its own colour back.
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(state.sampleColours[i] == flim::SelectionColour, state.selectionMask[i] == 1) << "pixel " << i;
}

// In PortionOfOneSelectsNothingMore the threshold is 1 x 46 = 46. Pixel 15 has exactly that sum
// and stays out, so the comparison is strictly "above".
INSTANTIATE_TEST_SUITE_P(
    Commands, WorkbenchSelection,
    testing::Values(
        // sums 3p + 1 of at most 46: above 0.7 x 46 = 32.2 are pixels 11 to 15, plus pixel 1
        SelectRow{"Portion", [](WorkbenchState &s) { s.SelectAbovePortion(0.7); }, 6},
        SelectRow{"PortionOfOneSelectsNothingMore", [](WorkbenchState &s) { s.SelectAbovePortion(1); }, 1},
        SelectRow{"List",
                  [](WorkbenchState &s) {
                    // Pixel 2 is listed twice and pixel 1 is selected already, yet each counts
                    // once: 1, 2 and 7 make 3. A failing ASSERT leaves only this lambda; the
                    // checks in the test still run.
                    ASSERT_TRUE(s.SelectPixels({1, 2, 2, 7}));
                  },
                  3},
        SelectRow{"All", [](WorkbenchState &s) { s.SelectAll(); }, 16},
        SelectRow{"ToggleAgain", [](WorkbenchState &s) { s.TogglePixel(1); }, 0},
        SelectRow{"Unselect", [](WorkbenchState &s) { s.Unselect(); }, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WorkbenchSelectionList, APixelOutsideTheImageIsRefusedWithItsIndex) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  // Pixels are numbered from 0 to 15, so 16 is the first index outside the image.
  const flim::Status selected = state.SelectPixels({2, 16});
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error(), "pixel 16 is outside the image of 16 pixels");
}

// With Maps::None there are no colours to index, so the selection commands must leave
// sampleColours alone while they keep mask and count.
TEST(WorkbenchSelectionList, WithoutAPictureOnlyMaskAndCountChange) {
  WorkbenchState state(WorkbenchState::Maps::None);
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  state.SelectAll();
  EXPECT_EQ(state.selectedCount, 16);
  EXPECT_TRUE(state.sampleColours.empty());
}

// Pixel 2 holds 2, 4, 1 and pixel 3 holds 3, 6, 1, which add up to 5, 10, 2.
TEST(WorkbenchTrace, SumsTheSelectedDecaysAndSubtractsTheLevel) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  ASSERT_TRUE(state.SelectPixels({2, 3}));
  // A level left from before must not enter the new sum: the trace comes out without the 7, and
  // the level is reset to 0.
  state.bgLevel = 7;
  state.SumSelectionTrace();
  EXPECT_EQ(state.sumTrace, (std::vector<double>{5, 10, 2}));
  EXPECT_EQ(state.bgLevel, 0);
  state.bgLevel = 3;
  state.SubtractLevelFromTrace();
  // The level of 3 is taken from each channel and the result is not clamped, so 2 - 3 stays -1.
  // Resetting the level afterwards keeps a second call from subtracting it again.
  EXPECT_EQ(state.sumTrace, (std::vector<double>{2, 7, -1}));
  EXPECT_EQ(state.bgLevel, 0);
}

TEST(WorkbenchListeners, HearEachChangeUntilTheyLeave) {
  WorkbenchState state;
  std::vector<StateChange> heard;
  const int handle = state.Listen([&heard](StateChange change) { heard.push_back(change); });
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  state.SetDisplayMode(IntensityMode::Peak);
  state.SetShownSet(flim::ShownSet::Background);
  state.TogglePixel(0);
  state.Unlisten(handle);
  // Pixel 0 is selected at this point, so this is a real change, and it goes unheard only because
  // the listener was removed.
  state.Unselect();
  // a sample Load drops the lifetimes of the sample before
  EXPECT_EQ(heard, (std::vector<StateChange>{StateChange::Lifetimes, StateChange::Sets,
                                             StateChange::Selection, StateChange::DisplayMode,
                                             StateChange::ShownSet, StateChange::Selection}));
}

} // namespace

namespace {

// Builds a mask for the 16 pixels of Sample(). The indices are not checked and must be below 16;
// an empty list gives the mask of no selection.
std::vector<std::uint8_t> MaskOf(std::initializer_list<std::size_t> pixels) {
  std::vector<std::uint8_t> mask(16, 0);
  for (const std::size_t p : pixels)
    mask[p] = 1;
  return mask;
}

struct MaskRow {
  const char *name;
  flim::Combine combine;
  std::vector<std::uint8_t> expected;
};

class WorkbenchMask : public testing::TestWithParam<MaskRow> {};

// Pixels 1 and 2 selected, the mask holds 2 and 3.
TEST_P(WorkbenchMask, MeetsTheSelectionAsItsCombinationSays) {
  const MaskRow &row = GetParam();
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  // Pixel 1 is only in the selection, 3 only in the mask and 2 in both, so the three combinations
  // give three different results.
  ASSERT_TRUE(state.SelectPixels({1, 2}));
  state.ApplyMask(MaskOf({2, 3}), row.combine);
  EXPECT_EQ(state.selectionMask, row.expected);
  EXPECT_EQ(state.selectedCount, Selected(row.expected));
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(state.sampleColours[i] == flim::SelectionColour, row.expected[i] == 1) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Combinations, WorkbenchMask,
                         testing::Values(MaskRow{"Replace", flim::Combine::Replace, MaskOf({2, 3})},
                                         MaskRow{"Add", flim::Combine::Add, MaskOf({1, 2, 3})},
                                         MaskRow{"Remove", flim::Combine::Remove, MaskOf({1})}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WorkbenchMask, KeepWithinLeavesOnlyTheSelectedPixelsInside) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  ASSERT_TRUE(state.SelectPixels({1, 2, 5}));
  // Pixel 1 is dropped because it lies outside the mask, and pixel 9 is not added because it was
  // not selected.
  state.KeepWithin(MaskOf({2, 5, 9}));
  EXPECT_EQ(state.selectionMask, MaskOf({2, 5}));
  EXPECT_EQ(state.selectedCount, 2);
}

// Steps of a session, then undo and redo: the mask after each, as the user saw it.
TEST(WorkbenchHistory, UndoAndRedoWalkTheStepsBackAndForth) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  state.TogglePixel(1);
  // The toggles up to EndStroke are undone together: a single Undo takes 4, 5 and 6 away and
  // leaves pixel 1.
  state.BeginStroke(); // a drag over three cells is one step
  state.TogglePixel(4);
  state.TogglePixel(5);
  state.TogglePixel(6);
  state.EndStroke();
  state.ApplyMask(MaskOf({9}), flim::Combine::Replace);
  // Newest first: the masks before the replacement, before the stroke and before the first toggle.
  // The sample load is no step, so nothing is left to undo after these three.
  const std::vector<std::vector<std::uint8_t>> back{MaskOf({1, 4, 5, 6}), MaskOf({1}), MaskOf({})};
  for (const auto &expected : back) {
    ASSERT_TRUE(state.CanUndo());
    state.Undo();
    EXPECT_EQ(state.selectionMask, expected);
    EXPECT_EQ(state.selectedCount, Selected(expected));
  }
  EXPECT_FALSE(state.CanUndo());
  // Only two of the three steps are redone. The replacement stays redoable, which gives the toggle
  // below something to drop.
  state.Redo();
  state.Redo();
  EXPECT_EQ(state.selectionMask, MaskOf({1, 4, 5, 6}));
  EXPECT_EQ(state.sampleColours[5], flim::SelectionColour);
  state.TogglePixel(0); // a new step drops what could have been redone
  EXPECT_FALSE(state.CanRedo());
  state.Undo();
  EXPECT_EQ(state.selectionMask, MaskOf({1, 4, 5, 6}));
}

TEST(WorkbenchHistory, KeepsAtLeastFiftyStepsAndASampleLoadClearsIt) {
  WorkbenchState state;
  const std::string path = flim::test::WriteSdt(Sample(), "s.sdt");
  ASSERT_EQ(state.Load(SetRole::Sample, path), LoadOutcome::Loaded);
  // More steps than pixels, so they wrap around: pixels 0 to 11 are toggled four times and end up
  // clear, 12 to 15 three times and end up selected. Undoing all 60 has to clear those four as
  // well.
  for (int i = 0; i < 60; ++i)
    state.TogglePixel(static_cast<std::size_t>(i % 16));
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(state.CanUndo()) << "step " << i;
    state.Undo();
  }
  EXPECT_EQ(state.selectedCount, 0);
  // Leaves one step to undo, so that CanUndo answering false afterwards is the work of the load.
  state.TogglePixel(3);
  ASSERT_EQ(state.Load(SetRole::Sample, path), LoadOutcome::Loaded);
  EXPECT_FALSE(state.CanUndo());
  EXPECT_FALSE(state.CanRedo());
}

// A portion of 1 selects no pixel, and Unselect finds nothing selected. Recording either would
// give the user an Undo with no visible effect.
TEST(WorkbenchHistory, ACommandThatChangesNothingIsNoStep) {
  WorkbenchState state;
  ASSERT_EQ(state.Load(SetRole::Sample, flim::test::WriteSdt(Sample(), "s.sdt")), LoadOutcome::Loaded);
  state.SelectAbovePortion(1);
  state.Unselect();
  EXPECT_FALSE(state.CanUndo());
}

} // namespace
