/*
 * Checks how pixel intensities become colours, first for single values and then for whole data
 * sets. IntensityColour scales an intensity to a lightness of 0 ... 240 relative to the brightest
 * one, and BuildColourMap gives one colour per pixel, with masked pixels replaced by
 * SelectionColour. The map tests write a set to a file, load it and call ComputeIntensity before
 * building the map; leaving that call out is a case of its own. Many sets have 240 as their
 * brightest count, so that a count equals its lightness and the expected colours can be looked up
 * in the first table.
 */
#include "view/ColourMap.h"

#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using flim::ColourValue;

struct ColourRow {
  std::string name;
  std::int32_t intensity;
  std::int32_t maxIntensity;
  ColourValue expected;
};

class IntensityColourTest : public testing::TestWithParam<ColourRow> {};

TEST_P(IntensityColourTest, GivesTheColourOfTheRelativeIntensity) {
  EXPECT_EQ(flim::IntensityColour(GetParam().intensity, GetParam().maxIntensity), GetParam().expected);
}

// The lightness is intensity x 240 / maxIntensity in whole numbers, so HugeHalf gives 1000000000 x
// 240 / 2000000000 = 120 and shares its colour with Lightness120. A maximum of 0 would divide by
// zero, so that case has to yield the darkest colour without the division.
INSTANTIATE_TEST_SUITE_P(Rows, IntensityColourTest,
                         testing::Values(ColourRow{"Zero", 0, 1000, 0x010000},
                                         ColourRow{"Brightest", 1000, 1000, 0xFFFFFF},
                                         ColourRow{"Lightness20", 20, 240, 0x171614},
                                         ColourRow{"Lightness60", 60, 240, 0x43443C},
                                         ColourRow{"Lightness120", 120, 240, 0x868877},
                                         ColourRow{"Lightness180", 180, 240, 0xC3C4BB},
                                         // 1 x 240 / 241 truncates to lightness 0, it does not round up to 1
                                         ColourRow{"Truncates", 1, 241, 0x010000},
                                         // 2e9 x 240 overflows 32 bits: the product must be formed in 64
                                         ColourRow{"HugeBrightest", 2000000000, 2000000000, 0xFFFFFF},
                                         ColourRow{"HugeHalf", 1000000000, 2000000000, 0x868877},
                                         ColourRow{"NoCountsIsDarkest", 0, 0, 0x010000}),
                         [](const auto &info) { return info.param.name; });

// One channel per pixel, so that each pixel's intensity is its single count in either mode.
std::unique_ptr<CFlimImage> LoadedSet(const std::vector<std::uint16_t> &intensities, bool compute = true) {
  flim::test::SdtFixture fixture;
  fixture.channels = 1;
  fixture.counts = intensities;
  const std::string path = flim::test::WriteSdt(fixture, "set.sdt");
  auto set = std::make_unique<CFlimImage>();
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(set->LoadSdt(path.c_str()));
  // Loading alone leaves the set without an intensity map; passing false keeps it in that state.
  if (compute)
    set->ComputeIntensity(1);
  return set;
}

TEST(BuildColourMap, HasOneEntryPerPixelAndMarksTheMaskedOnes) {
  // Five curves: a 2 x 2 image plus one curve without a cell, which still gets its entry.
  const auto set = LoadedSet({0, 120, 240, 60, 180});
  // Pixels 1 and 4 would be 0x868877 and 0xC3C4BB by their intensities, so the expected map shows
  // that the mask wins over the intensity. Pixel 4 lies outside the 2 x 2 image and is still
  // marked.
  const std::vector<std::uint8_t> mask{0, 1, 0, 0, 1};
  const flim::ColourMap map = flim::BuildColourMap(*set, &mask);
  EXPECT_EQ(map,
            (flim::ColourMap{0x010000, flim::SelectionColour, 0xFFFFFF, 0x43443C, flim::SelectionColour}));
}

TEST(BuildColourMap, WithoutAMaskShowsNoSelection) {
  const auto set = LoadedSet({240, 120});
  EXPECT_EQ(flim::BuildColourMap(*set, nullptr), (flim::ColourMap{0xFFFFFF, 0x868877}));
}

TEST(BuildColourMap, AShorterMaskLeavesTheRestUnselected) {
  // All three pixels are equally bright, so the only difference in the map can come from the mask.
  // Its single byte covers pixel 0, and the pixels past its end count as unselected.
  const auto set = LoadedSet({240, 240, 240});
  const std::vector<std::uint8_t> mask{1};
  EXPECT_EQ(flim::BuildColourMap(*set, &mask), (flim::ColourMap{flim::SelectionColour, 0xFFFFFF, 0xFFFFFF}));
}

// The counts are not zero, yet both pixels come out darkest: the colours depend on the computed
// intensities, not on the counts themselves.
TEST(BuildColourMap, PixelsWithoutAnIntensityMapTakeTheDarkestColour) {
  const auto set = LoadedSet({240, 120}, false);
  EXPECT_EQ(flim::BuildColourMap(*set, nullptr), (flim::ColourMap{0x010000, 0x010000}));
}

struct WideMapRow {
  std::string name;
  std::vector<std::uint32_t> counts; // of a 32-bit block
  int channels;
  int mode; // of the intensity map
  int countBits;
  flim::ColourMap expected;
};

class WideColourMapTest : public testing::TestWithParam<WideMapRow> {};

TEST_P(WideColourMapTest, ColoursTheTrueIntensities) {
  const WideMapRow &row = GetParam();
  flim::test::SdtFixture fixture;
  fixture.channels = row.channels;
  fixture.counts32 = row.counts;
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(flim::test::WriteSdt(fixture, "set.sdt").c_str())) << set.loadError();
  // Confirms which storage width the case runs on: 140000 needs more than 16 bits, while the
  // counts of the last case all fit and are narrowed on loading.
  ASSERT_EQ(set.countBits(), row.countBits);
  set.ComputeIntensity(row.mode);
  EXPECT_EQ(flim::BuildColourMap(set, nullptr), row.expected);
}

// PeakCounts has two channels per pixel and takes the larger count of each: 140000, 70000, 0 and
// 35000 give lightness 240, 120, 0 and 60. Summing the channels would make the brightest 140005,
// and the second and fourth pixels would drop to lightness 119 and 59, so the case also tells the
// two modes apart.
INSTANTIATE_TEST_SUITE_P(Rows, WideColourMapTest,
                         testing::Values(
                             // lightness 240, 120, 0 and 60; 1000000000 x 240 needs more than 32 bits
                             WideMapRow{"PhotonSums",
                                        {2000000000, 1000000000, 0, 500000000},
                                        1,
                                        1,
                                        32,
                                        {0xFFFFFF, 0x868877, 0x010000, 0x43443C}},
                             WideMapRow{"PeakCounts",
                                        {140000, 5, 1, 70000, 0, 0, 35000, 0},
                                        2,
                                        0,
                                        32,
                                        {0xFFFFFF, 0x868877, 0x010000, 0x43443C}},
                             WideMapRow{"FittingSixteenBitsNarrowed",
                                        {0, 120, 240, 60, 180},
                                        1,
                                        1,
                                        16,
                                        {0x010000, 0x868877, 0xFFFFFF, 0x43443C, 0xC3C4BB}}),
                         [](const auto &info) { return info.param.name; });

// With no pixels there is no brightest intensity to scale by, and the result is an empty map
// rather than an error.
TEST(BuildColourMap, AnEmptySetGivesAnEmptyMap) {
  const CFlimImage set;
  EXPECT_TRUE(flim::BuildColourMap(set, nullptr).empty());
}

} // namespace
