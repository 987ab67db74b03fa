/*
 * Tests the state behind picking pixels: a mask with one byte per curve, a count of the set bytes
 * and a colour map that paints picked pixels in SelectionColour. Helpers write a small fixture to
 * disk, load it and compute its intensities; Workbench then holds one such state, which the calls
 * change through a Selection. Toggling, threshold selection, clearing, carrying and recolouring
 * must leave the three in step. The CellCurve cases use the same kind of loaded set to check which
 * curve an image cell answers.
 */
#include "view/Selection.h"

#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using flim::SelectionColour;

std::unique_ptr<CFlimImage> LoadedSet(const flim::test::SdtFixture &fixture) {
  const std::string path = flim::test::WriteSdt(fixture, "set.sdt");
  auto set = std::make_unique<CFlimImage>();
  // A fatal ASSERT returns void and cannot stand in a function with a result, so after a failed
  // load the test still goes on with this set.
  EXPECT_TRUE(set->LoadSdt(path.c_str())) << set->loadError();
  // Colour map and threshold both rest on the intensities, so these must be computed before a
  // Workbench is built. Mode 1 sums a pixel's channels; the last test switches to mode 0, the
  // peak.
  set->ComputeIntensity(1);
  return set;
}

// Curves of one channel, so that every pixel's intensity is its count.
std::unique_ptr<CFlimImage> LoadedSet(const std::vector<std::uint16_t> &counts, int channels = 1) {
  flim::test::SdtFixture fixture;
  fixture.channels = channels;
  fixture.counts = counts;
  return LoadedSet(fixture);
}

// The same from a 32-bit block.
std::unique_ptr<CFlimImage> LoadedWideSet(const std::vector<std::uint32_t> &counts, int channels = 1) {
  // The separate name matters: a braced list such as {1, 2, 3} converts equally well to a vector
  // of either width, so an overload of LoadedSet would be ambiguous.
  flim::test::SdtFixture fixture;
  fixture.channels = channels;
  fixture.counts32 = counts;
  return LoadedSet(fixture);
}

// Members are initialised in the order of their declaration, so mask must stay above colours,
// whose initialiser reads it. The Selection refers to these members rather than to copies, so the
// bench has to outlive it.
struct Workbench {
  explicit Workbench(const CFlimImage &set)
      : mask(static_cast<std::size_t>(set.pixelCount()), 0), colours(flim::BuildColourMap(set, &mask)) {}
  flim::Selection selection() { return {mask, count, &colours}; }
  std::vector<std::uint8_t> mask;
  std::int32_t count = 0;
  flim::ColourMap colours;
};

TEST(TogglePixel, SelectsThenUnselectsAndRecolours) {
  const auto set = LoadedSet({240, 120, 0, 60});
  Workbench bench(*set);
  EXPECT_TRUE(flim::TogglePixel(bench.selection(), *set, 1));
  EXPECT_EQ(bench.mask, (std::vector<std::uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(bench.count, 1);
  EXPECT_EQ(bench.colours[1], SelectionColour);
  EXPECT_FALSE(flim::TogglePixel(bench.selection(), *set, 1));
  EXPECT_EQ(bench.mask, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(bench.count, 0);
  // Back to the colour of its intensity: 120 of at most 240 has the lightness 120 x 240 / 240 =
  // 120, a mid grey.
  EXPECT_EQ(bench.colours[1], 0x868877u);
}

TEST(TogglePixel, AnIndexBeyondTheMaskChangesNothing) {
  const auto set = LoadedSet({240, 120, 0, 60});
  Workbench bench(*set);
  const flim::ColourMap before = bench.colours;
  EXPECT_FALSE(flim::TogglePixel(bench.selection(), *set, 4));
  EXPECT_EQ(bench.count, 0);
  EXPECT_EQ(bench.colours, before);
}

TEST(SelectThreshold, KeepsExtendedPrecision) {
  // As a double the product is exactly 700 and the pixel of 700 would be missed.
  EXPECT_LT(flim::SelectThreshold(1000, 0.7), 700.0L);
  // 0.7 as a double lies about 4.4e-17 below seven tenths, so the extended product falls about
  // 4.4e-14 short of 700 and a pixel of 700 is strictly above it. This needs a long double wider
  // than a double.
  EXPECT_GT(flim::SelectThreshold(1000, 0.7), 699.9999999999L);
  EXPECT_EQ(static_cast<double>(1000 * 0.7), 700.0);
}

struct PortionRow {
  std::string name;
  double portion;
  std::vector<std::uint8_t> expectedMask;
};

class SelectAboveTest : public testing::TestWithParam<PortionRow> {};

// A 3 x 3 image with a tenth curve (1000) outside it, which no portion may select.
const std::vector<std::uint16_t> Intensities{700, 699, 1000, 0, 1, 350, 701, 999, 0, 1000};

TEST_P(SelectAboveTest, SelectsThePixelsStrictlyAboveThePortion) {
  const auto set = LoadedSet(Intensities);
  ASSERT_EQ(set->width(), 3);
  Workbench bench(*set);
  flim::SelectAbove(bench.selection(), *set, flim::SelectThreshold(set->maxIntensity(), GetParam().portion));
  EXPECT_EQ(bench.mask, GetParam().expectedMask);
  std::int32_t ones = 0;
  for (std::size_t i = 0; i < bench.mask.size(); ++i) {
    ones += bench.mask[i];
    EXPECT_EQ(bench.colours[i] == SelectionColour, bench.mask[i] == 1) << "pixel " << i;
  }
  EXPECT_EQ(bench.count, ones);
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectAboveTest,
                         testing::Values(PortionRow{"SevenTenths", 0.7, {1, 0, 1, 0, 0, 0, 1, 1, 0, 0}},
                                         PortionRow{"One", 1.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                                         PortionRow{"AboveOne", 1.5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                                         PortionRow{"Zero", 0.0, {1, 1, 1, 0, 1, 1, 1, 1, 0, 0}},
                                         PortionRow{"Negative", -0.1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}),
                         [](const auto &info) { return info.param.name; });

struct WidePortionRow {
  std::string name;
  std::vector<std::uint32_t> intensities;
  int countBits; // as the data set holds them
  double portion;
  std::vector<std::uint8_t> expectedMask;
};

class SelectAboveWideTest : public testing::TestWithParam<WidePortionRow> {};

TEST_P(SelectAboveWideTest, SelectsByTheTrueIntensities) {
  const WidePortionRow &row = GetParam();
  const auto set = LoadedWideSet(row.intensities);
  // Counts that all fit 16 bits are narrowed on loading, so this makes sure the row exercises the
  // width it is meant for.
  ASSERT_EQ(set->countBits(), row.countBits);
  Workbench bench(*set);
  flim::SelectAbove(bench.selection(), *set, flim::SelectThreshold(set->maxIntensity(), row.portion));
  EXPECT_EQ(bench.mask, row.expectedMask);
  std::int32_t ones = 0;
  for (std::size_t i = 0; i < bench.mask.size(); ++i) {
    ones += bench.mask[i];
    EXPECT_EQ(bench.colours[i] == SelectionColour, bench.mask[i] == 1) << "pixel " << i;
  }
  EXPECT_EQ(bench.count, ones);
}

// A 3 x 3 image whose brightest pixel has the largest intensity a load accepts, 2^31 - 1.
const std::vector<std::uint32_t> WideIntensities{2147483647, 1503238553, 1503238552, 65535,     65536,
                                                 70000,      0,          1,          2147483646};

// The second and third pixels differ by one, either side of the first threshold. Single precision,
// with steps of 128 at this size, could not tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectAboveWideTest,
    testing::Values(
        // 0.7 x (2^31 - 1) = 1503238552.9
        WidePortionRow{"SevenTenths", WideIntensities, 32, 0.7, {1, 1, 0, 0, 0, 0, 0, 0, 1}},
        // 2^-15 x (2^31 - 1) lies just below 65536
        WidePortionRow{"JustBelow65536", WideIntensities, 32, 1.0 / 32768, {1, 1, 1, 0, 1, 1, 0, 0, 1}},
        WidePortionRow{"FittingSixteenBitsNarrowed",
                       {700, 699, 1000, 0, 1, 350, 701, 999, 0, 1000},
                       16,
                       0.7,
                       {1, 0, 1, 0, 0, 0, 1, 1, 0, 0}}),
    [](const auto &info) { return info.param.name; });

TEST(TogglePixel, RecoloursAWidePixelByItsTrueIntensity) {
  // 1000000000 x 240 passes 32 bits on the way to the lightness of 120
  const auto set = LoadedWideSet({2000000000, 1000000000, 0, 500000000});
  Workbench bench(*set);
  flim::TogglePixel(bench.selection(), *set, 1);
  EXPECT_EQ(bench.colours[1], SelectionColour);
  flim::TogglePixel(bench.selection(), *set, 1);
  EXPECT_EQ(bench.colours[1], 0x868877u);
  flim::TogglePixel(bench.selection(), *set, 0);
  flim::TogglePixel(bench.selection(), *set, 0);
  EXPECT_EQ(bench.colours[0], 0xFFFFFFu);
}

TEST(SelectAbove, OnlyAddsAndCountsEachPixelOnce) {
  const auto set = LoadedSet(Intensities);
  Workbench bench(*set);
  flim::TogglePixel(bench.selection(), *set, 3); // intensity 0, stays selected below the threshold
  flim::TogglePixel(bench.selection(), *set, 2); // 1000, already selected before "Select"
  const long double threshold = flim::SelectThreshold(set->maxIntensity(), 0.7);
  // The count is 2 before this call. The threshold admits pixels 0, 2, 6 and 7, of which 2 is
  // already in, so three are added to make 5.
  flim::SelectAbove(bench.selection(), *set, threshold);
  EXPECT_EQ(bench.count, 5);
  flim::SelectAbove(bench.selection(), *set, threshold);
  EXPECT_EQ(bench.count, 5);
  EXPECT_EQ(bench.mask, (std::vector<std::uint8_t>{1, 0, 1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST(CellCurve, AnswersTheCurveOfTheCellOrNone) {
  const auto set = LoadedSet({1, 2, 3, 4, 5, 6, 7, 8}, 2); // 2 x 2 pixels of two channels
  // Curves lie row by row with the channels of a pixel together: column 1, row 0 is pixel 1 and
  // starts at 1 x 2 = 2, and column 0, row 1 is pixel 2 and starts at 4.
  EXPECT_EQ(flim::CellCurve(*set, 1, 0, true), set->curves() + 2);
  EXPECT_EQ(flim::CellCurve(*set, 0, 1, false), set->curves() + 4);
  EXPECT_EQ(flim::CellCurve(*set, 2, 0, true), nullptr);
  EXPECT_EQ(flim::CellCurve(*set, 0, 2, false), nullptr);
  EXPECT_EQ(flim::CellCurve(CFlimImage{}, 0, 0, true), nullptr);
}

TEST(CellCurve, ASingleCurveIsSharedByEveryCellWhenAsked) {
  const auto set = LoadedSet({9, 8, 7}, 3);
  // With the last argument true, a set of one pixel answers its single curve even for column 40,
  // row 17; with false that cell is outside the image and has none.
  EXPECT_EQ(flim::CellCurve(*set, 40, 17, true), set->curves());
  EXPECT_EQ(flim::CellCurve(*set, 40, 17, false), nullptr);
}

TEST(CellCurve, AnswersTheWideCurveOfTheCell) {
  // 2 x 2 pixels of two channels held in 32 bits
  const auto set = LoadedWideSet({70000, 1, 65536, 2, 3, 2147483644, 100000, 0}, 2);
  ASSERT_EQ(set->countBits(), 32);
  const flim::CurveRef curve = flim::CellCurve(*set, 1, 0, true);
  EXPECT_EQ(curve, set->wideCurves() + 2);
  EXPECT_EQ(curve[0], 65536u);
  EXPECT_EQ(curve[1], 2u);
  EXPECT_EQ(flim::CellCurve(*set, 0, 1, false)[1], 2147483644u);
  EXPECT_EQ(flim::CellCurve(*set, 1, 1, false)[0], 100000u);
  EXPECT_EQ(flim::CellCurve(*set, 2, 1, false), nullptr);
}

TEST(CellCurve, AWideSingleCurveIsSharedByEveryCellWhenAsked) {
  const auto set = LoadedWideSet({70000, 65536, 9}, 3);
  const flim::CurveRef curve = flim::CellCurve(*set, 40, 17, true);
  EXPECT_EQ(curve, set->wideCurves());
  EXPECT_EQ(curve[0], 70000u);
  EXPECT_EQ(curve[2], 9u);
  EXPECT_EQ(flim::CellCurve(*set, 40, 17, false), nullptr);
}

TEST(CellCurve, ANarrowedBlockAnswersItsSixteenBitCurve) {
  const auto set = LoadedWideSet({1, 2, 3, 4, 5, 6, 7, 65535}, 2);
  // 65535 is the largest count that fits 16 bits, so the block is narrowed and has no wide curves.
  // Cell (1, 1) is pixel 3, at 3 x 2 = 6.
  ASSERT_EQ(set->wideCurves(), nullptr);
  const flim::CurveRef curve = flim::CellCurve(*set, 1, 1, false);
  EXPECT_EQ(curve, set->curves() + 6);
  EXPECT_EQ(curve[1], 65535u);
}

TEST(ClearSelection, StartsAnEmptySelectionSizedToTheSample) {
  const auto set = LoadedSet({240, 120, 0, 60});
  // Mask and map start with sizes that match neither each other nor the four pixels, so clearing
  // has to resize them, not just zero what is there.
  std::vector<std::uint8_t> mask{1, 1};
  std::int32_t count = 2;
  flim::ColourMap colours(9, SelectionColour);
  flim::ClearSelection({mask, count, &colours}, *set);
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(colours, flim::BuildColourMap(*set, nullptr));
}

TEST(CarrySelection, KeepsThePickedPixelsOnAnotherSetAndRecounts) {
  const auto before = LoadedSet({1, 2, 3, 4});
  const auto after = LoadedSet({8, 0, 6, 2, 0, 1, 0, 0, 5}); // 3 x 3
  std::vector<std::uint8_t> mask{1, 0, 0, 1};
  std::int32_t count = 7; // stale on purpose: the carry recounts
  flim::ColourMap colours = flim::BuildColourMap(*before, &mask);
  flim::CarrySelection({mask, count, &colours}, *after);
  // Pixels carry over by index, not by place: index 3 is column 1, row 1 of the 2 x 2 set but
  // column 0, row 1 of the 3 x 3 one. The added entries start unselected.
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(colours[0], SelectionColour);
  EXPECT_EQ(colours[3], SelectionColour);
  EXPECT_EQ(colours[2], flim::IntensityColour(6, 8));
}

TEST(RecolourSelection, FollowsNewIntensitiesAndKeepsSelectedPixels) {
  const auto set = LoadedSet({2, 0, 1, 3, 0, 0, 9, 0}, 2); // sums 2 4 0 9, peaks 2 3 0 9
  Workbench bench(*set);
  flim::TogglePixel(bench.selection(), *set, 3);
  // The map still shows the sums after this line; recolouring takes pixel 1 from 4 of 9 to 3 of 9.
  set->ComputeIntensity(0);
  flim::RecolourSelection(bench.selection(), *set);
  EXPECT_EQ(bench.colours[3], SelectionColour);
  EXPECT_EQ(bench.colours[1], flim::IntensityColour(3, 9));
  EXPECT_EQ(bench.count, 1);
}

} // namespace
