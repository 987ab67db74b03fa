/*
 * Loads small fixtures into a CFlimImage and checks the intensity map, the addressing of curves
 * and the random draws. A map is made by a call of ComputeIntensity after the load, so the tests
 * call the two in that order and compare the copied map and its extremes with values worked out by
 * hand. The random draws are held against a second implementation built here on the standard
 * library's engine, so that neither side can hide a slip in the other.
 */
#include "data/FlimImage.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;

// Loads the fixture into set and fails the test when it is refused.
void Load(CFlimImage &set, const SdtFixture &fixture) {
  ASSERT_TRUE(flim::test::LoadFixture(set, fixture)) << set.loadError();
}

// Copies the map, so that a result taken here stays comparable after a later load or computation.
std::vector<std::int32_t> Intensity(const CFlimImage &set) {
  return {set.intensity(), set.intensity() + set.intensitySize()};
}

struct IntensityCase {
  std::string name;
  int channels;
  std::vector<std::uint16_t> counts; // pixel after pixel
  int mode;
  std::vector<std::int32_t> expected;
  // Starts from 65000 and goes down, so it stays 65000 when no curve lies below that or when there
  // is no curve at all.
  std::int32_t expectedMin;
  std::int32_t expectedMax;
};

class ComputeIntensityTest : public ::testing::TestWithParam<IntensityCase> {};

TEST_P(ComputeIntensityTest, BuildsMapAndExtremes) {
  const IntensityCase &c = GetParam();
  SdtFixture f;
  f.channels = c.channels;
  f.counts = c.counts;
  CFlimImage set;
  Load(set, f);
  EXPECT_TRUE(set.ComputeIntensity(c.mode));
  EXPECT_EQ(Intensity(set), c.expected);
  EXPECT_EQ(set.minIntensity(), c.expectedMin);
  EXPECT_EQ(set.maxIntensity(), c.expectedMax);
}

const std::vector<std::uint16_t> kTwoCurves = {3, 9, 2, 9, 1, 0, 65535, 4};

// The first curve sums to 3+9+2+9 = 23 and the second to 1+0+65535+4 = 65540, which no longer fits
// 16 bits. In the row of the 65000 limit both sums, 70000 and 65536, lie above it, so the minimum
// reads 65000 although no pixel has that value.
INSTANTIATE_TEST_SUITE_P(
    Rows, ComputeIntensityTest,
    ::testing::Values(
        IntensityCase{"SumOfEachCurve", 4, kTwoCurves, 1, {23, 65540}, 23, 65540},
        IntensityCase{"PeakOfEachCurve", 4, kTwoCurves, 0, {9, 65535}, 9, 65535},
        IntensityCase{"AnyOtherModeIsPeak", 4, kTwoCurves, 7, {9, 65535}, 9, 65535},
        IntensityCase{"OneChannelIsTheCountInSumMode", 1, {5, 0, 12}, 1, {5, 0, 12}, 0, 12},
        IntensityCase{"OneChannelIsTheCountInPeakMode", 1, {5, 0, 12}, 0, {5, 0, 12}, 0, 12},
        IntensityCase{"AllZero", 2, {0, 0, 0, 0}, 1, {0, 0}, 0, 0},
        IntensityCase{"MinimumNeverAbove65000", 2, {40000, 30000, 65535, 1}, 1, {70000, 65536}, 65000, 70000},
        IntensityCase{"CountsAfterLastCurveIgnored", 3, {1, 2, 3, 60000, 60000}, 1, {6}, 6, 6},
        IntensityCase{"NoWholeCurve", 4, {9, 9}, 1, {}, 65000, 0}),
    [](const auto &info) { return info.param.name; });

TEST(ComputeIntensity, EmptyDataSetGivesEmptyMap) {
  CFlimImage set;
  EXPECT_TRUE(set.ComputeIntensity(1));
  EXPECT_EQ(set.intensitySize(), 0u);
  EXPECT_EQ(set.minIntensity(), 65000);
  EXPECT_EQ(set.maxIntensity(), 0);
}

// 32767 is the largest 16-bit signed channel count: 32767 * 65535 = 2147385345, just below the
// 32-bit limit of 2147483647.
TEST(ComputeIntensity, LargestPossibleSumDoesNotOverflow) {
  SdtFixture f;
  f.channels = 32767;
  f.counts.assign(32767, 65535);
  CFlimImage set;
  Load(set, f);
  set.ComputeIntensity(1);
  EXPECT_EQ(Intensity(set), std::vector<std::int32_t>{2147385345});
}

TEST(ComputeIntensity, FollowsANewLoadWithMorePixels) {
  CFlimImage set;
  Load(set, flim::test::ImageFixture(2, 2, 3, [](int p, int) { return static_cast<std::uint16_t>(p); }));
  set.ComputeIntensity(1);
  ASSERT_EQ(set.intensitySize(), 4u);
  Load(set, flim::test::ImageFixture(3, 3, 3, [](int p, int) { return static_cast<std::uint16_t>(p + 1); }));
  // the old map belongs to the old file until it is computed again
  EXPECT_EQ(set.intensitySize(), 4u);
  set.ComputeIntensity(1);
  // Pixel p holds three counts of p + 1, so its sum is 3 * (p + 1): 3 for the first and 27 for the
  // ninth.
  EXPECT_EQ(Intensity(set), (std::vector<std::int32_t>{3, 6, 9, 12, 15, 18, 21, 24, 27}));
}

TEST(GetCurve, AddressesRowByRow) {
  CFlimImage set;
  Load(set, flim::test::ImageFixture(3, 3, 2,
                                     [](int p, int c) { return static_cast<std::uint16_t>(p * 10 + c); }));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(set.GetCurve(row, col)[0], (row * 3 + col) * 10);
      EXPECT_EQ(set.GetCurve(row, col)[1], (row * 3 + col) * 10 + 1);
    }
}

// The shuffled minimal standard generator, rebuilt on the standard library's minimal standard engine.
std::vector<double> ReferenceSequence(int n) {
  std::minstd_rand0 engine(1);
  long table[32];
  long value = 0;
  // The first eight draws (j from 39 to 32) are thrown away, and the next 32 fill the table from
  // its end to its start.
  for (int j = 39; j >= 0; --j) {
    value = static_cast<long>(engine());
    if (j < 32)
      table[j] = value;
  }
  long last = table[0];
  // Comes to 67108864, so the largest draw, 2147483646, still gives index 31 and stays inside the
  // table.
  const long divisor = 1 + (2147483647L - 1) / 32;
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    value = static_cast<long>(engine());
    // The previous output picks the slot; its value goes out and the fresh draw takes its place.
    // Swapping these steps would change the sequence.
    const int j = static_cast<int>(last / divisor);
    last = table[j];
    table[j] = value;
    // The largest draws divided by the modulus would come closer to 1 than the cap, so they are
    // cut to it.
    out.push_back(std::min(static_cast<double>(last) / 2147483647.0, 1.0 - 1.2e-7));
  }
  return out;
}

TEST(Random, DrawsTheShuffledMinimalStandardSequenceSeededWithOne) {
  CFlimImage set;
  const std::vector<double> expected = ReferenceSequence(2000);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double v = set.Next();
    ASSERT_DOUBLE_EQ(v, expected[i]) << "draw " << i;
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  EXPECT_EQ(set.One(), 1);
}

} // namespace
