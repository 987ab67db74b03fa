/*
 * Pins how a lifetime and a photon count become one pixel colour: the place of the lifetime in a
 * range picks a hue from blue to red, and the photons relative to the brightest pixel set the
 * value. Single pixels come first, then a whole map built from parallel vectors of lifetimes and
 * photons. The last part checks the automatic range, taken from percentiles of unsorted values
 * that may hold NaN or infinities.
 */
#include "view/LifetimeColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using flim::ColourValue;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Hues of the HSV wheel at full saturation; half the brightest pixel's photons give half the value,
// 255 / 2 rounded up.
constexpr ColourValue Blue = 0xFF0000;
// Red sits in the lowest byte, so 0xFFFF00 is blue plus green, not the yellow it would be in
// RRGGBB order.
constexpr ColourValue Cyan = 0xFFFF00;
constexpr ColourValue Green = 0x00FF00;
constexpr ColourValue Yellow = 0x00FFFF;
constexpr ColourValue Red = 0x0000FF;
constexpr ColourValue HalfBlue = 0x800000;
constexpr ColourValue HalfGreen = 0x008000;
constexpr ColourValue HalfRed = 0x000080;

struct ColourRow {
  std::string name;
  double lifetime;
  double photons;
  ColourValue expected;
};

class LifetimeColourTest : public testing::TestWithParam<ColourRow> {};

// The range 1.5 .. 3.5 ns, the brightest pixel 400 photons.
TEST_P(LifetimeColourTest, HueFromTheLifetimeAndValueFromThePhotons) {
  const ColourRow &row = GetParam();
  const ColourValue got = flim::LifetimeColour(row.lifetime, 1.5, 3.5, row.photons, 400);
  EXPECT_EQ(got, row.expected) << std::hex << got;
}

// Hue falls from 240 degrees at 1.5 to 0 at 3.5: 2.0 lies 0.5 / 2 = a quarter of the way, at 180
// degrees, which is cyan. A NaN lifetime outranks the photon count and stays grey even at 0
// photons, while a NaN count with a valid lifetime is black.
INSTANTIATE_TEST_SUITE_P(Rows, LifetimeColourTest,
                         testing::Values(ColourRow{"ShortestBrightIsBlue", 1.5, 400, Blue},
                                         ColourRow{"QuarterIsCyan", 2.0, 400, Cyan},
                                         ColourRow{"MiddleIsGreen", 2.5, 400, Green},
                                         ColourRow{"ThreeQuartersIsYellow", 3.0, 400, Yellow},
                                         ColourRow{"LongestBrightIsRed", 3.5, 400, Red},
                                         ColourRow{"ShortestHalfLit", 1.5, 200, HalfBlue},
                                         ColourRow{"MiddleHalfLit", 2.5, 200, HalfGreen},
                                         ColourRow{"LongestHalfLit", 3.5, 200, HalfRed},
                                         ColourRow{"NoPhotonsIsBlack", 2.5, 0, 0x000000},
                                         ColourRow{"BrighterThanTheBrightestStaysFull", 2.5, 800, Green},
                                         ColourRow{"BelowTheRangeClampsToBlue", 0.2, 400, Blue},
                                         ColourRow{"AboveTheRangeClampsToRed", 10.0, 400, Red},
                                         ColourRow{"InfiniteClampsToRed", Inf, 400, Red},
                                         ColourRow{"NegativeClampsToBlue", -1.0, 200, HalfBlue},
                                         ColourRow{"NoLifetimeIsDarkGrey", NaN, 400, flim::NoLifetimeColour},
                                         ColourRow{"NoLifetimeEvenWhenDim", NaN, 0, flim::NoLifetimeColour},
                                         ColourRow{"NaNPhotonsAreBlack", 2.5, NaN, 0x000000}),
                         [](const auto &info) { return info.param.name; });

TEST(LifetimeColour, NoLifetimeIsAGreyDarkerThanHalfAndNotBlack) {
  const ColourValue grey = flim::NoLifetimeColour;
  EXPECT_EQ(flim::RedOf(grey), flim::GreenOf(grey));
  EXPECT_EQ(flim::GreenOf(grey), flim::BlueOf(grey));
  EXPECT_GT(flim::RedOf(grey), 0);
  EXPECT_LT(flim::RedOf(grey), 128);
}

TEST(LifetimeColour, AnEmptyRangeSplitsAtItsBound) {
  // With both bounds at 2.0 the range has no width to divide by, so a lifetime at the bound is
  // blue and one above it red. With the bounds reversed the first one decides: 2.1 is below 3.0
  // and therefore blue, though it is above 2.0.
  EXPECT_EQ(flim::LifetimeColour(2.0, 2.0, 2.0, 1, 1), Blue);
  EXPECT_EQ(flim::LifetimeColour(2.1, 2.0, 2.0, 1, 1), Red);
  EXPECT_EQ(flim::LifetimeColour(2.1, 3.0, 2.0, 1, 1), Blue);
}

TEST(LifetimeColour, WithoutABrightestPixelEverythingIsBlack) {
  EXPECT_EQ(flim::LifetimeColour(2.5, 1.5, 3.5, 100, 0), 0x000000u);
}

TEST(LifetimeColourMap, LightsEachPixelRelativeToTheLargestFinitePhotonCount) {
  // 200 photons is the brightest: the NaN and infinite counts do not set the scale. A quarter of it is a
  // quarter of the value, 255 / 4 rounded up; the fifth pixel has no photon count and is black.
  const std::vector<double> lifetimes{1.0, 3.0, NaN, 2.0, 2.0, 2.0, 2.0};
  // One entry shorter than the lifetimes: the map still has seven pixels, and the last, with no
  // count to read, is black. The infinite count of the sixth pixel is held to full value.
  const std::vector<double> photons{100, 50, 100, 200, NaN, Inf};
  const flim::ColourMap map = flim::LifetimeColourMap(lifetimes, photons, {1.0, 3.0});
  EXPECT_EQ(map,
            (flim::ColourMap{HalfBlue, 0x000040, flim::NoLifetimeColour, Green, 0x000000, Green, 0x000000}));
}

struct RangeRow {
  std::string name;
  std::vector<double> values;
  double min;
  double max;
};

std::vector<double> Ramp(int first, int last) {
  std::vector<double> values;
  // Pushed from the top down, so the percentiles are also tried on descending input.
  for (int v = last; v >= first; --v)
    values.push_back(v);
  return values;
}

// 1, 2, ..., 101 in the order 1, 101, 2, 100, ...: neither sorted nor reversed.
std::vector<double> Interleaved() {
  std::vector<double> values;
  for (int low = 1, high = 101; low <= high; ++low, --high) {
    values.push_back(low);
    // The two ends meet at 51, which is pushed once; that keeps 101 values, so the percentiles
    // fall on the whole ranks 2 and 98.
    if (high != low)
      values.push_back(high);
  }
  return values;
}

// The same with 1 and 101 replaced by values far outside: ranks 2 and 98 still hold 3 and 99.
std::vector<double> WithOutliers() {
  std::vector<double> values = Interleaved();
  // The first two slots hold 1 and 101, the extremes, so each replacement stays at its own end of
  // the sorted order and the other values keep their ranks.
  values[0] = -1e6;
  values[1] = 1e9;
  return values;
}

class AutoRangeTest : public testing::TestWithParam<RangeRow> {};

TEST_P(AutoRangeTest, TakesThe2ndAnd98thPercentilesOfTheFiniteValues) {
  const flim::LifetimeRange range = flim::AutoRange(GetParam().values);
  // The tolerance absorbs rounding in the interpolation. Eleven values from 0 to 10 put the 2nd
  // percentile at rank 0.02 x 10 = 0.2, and so at the value 0.2; the two finite values 0 and 10
  // give the same across their single gap.
  EXPECT_NEAR(range.min, GetParam().min, 1e-12);
  EXPECT_NEAR(range.max, GetParam().max, 1e-12);
}

// With n values the p-th percentile sits at rank p (n - 1), between the two values around it.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutoRangeTest,
    testing::Values(RangeRow{"HundredAndOneValuesHitRanksExactly", Interleaved(), 3, 99},
                    RangeRow{"ElevenValuesInterpolate", Ramp(0, 10), 0.2, 9.8},
                    RangeRow{"AnOutlierAtEachEndMovesNothing", WithOutliers(), 3, 99},
                    RangeRow{"NonFiniteValuesAreLeftOut", {NaN, 10, Inf, 0, -Inf, NaN}, 0.2, 9.8},
                    RangeRow{"EqualValues", {4, 4, 4}, 4, 4}, RangeRow{"OneValue", {2.5}, 2.5, 2.5},
                    RangeRow{"NoFiniteValue", {NaN, Inf}, 0, 0}, RangeRow{"Empty", {}, 0, 0}),
    [](const auto &info) { return info.param.name; });

} // namespace
