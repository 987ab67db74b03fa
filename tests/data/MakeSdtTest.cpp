// The fixture tool's options end up in the file, and its content looks like a measurement.
#include "data/FlimImage.h"
#include "data/SyntheticSample.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>

namespace {

// Runs the make-sdt tool through the shell and loads its file with CFlimImage, then looks at the
// counts of flim::SyntheticCounts directly. Each ToolCase row pairs an option string with the
// figures the reader must report after the load. A second group of runs gives options that must
// end in a failure and leave no file. The last tests reduce generated counts to curves or to pixel
// sums and compare their shape by ratios and channel distances, not by exact values.
struct ToolCase {
  std::string name;
  std::string options;
  std::int32_t pixelCount;
  int channels;
  float timeWindow;
  // Follows --increment, not --divisor: the row with --divisor 4 still expects 1 here.
  std::uint16_t countDivisor;
  // Pixels times channels of the one block that is loaded, so 5x5 with 16 channels gives 400.
  std::size_t counts;
};

class MakeSdtTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(MakeSdtTest, WritesAFileTheReaderLoads) {
  const std::string tool = std::string(FLIM_TOOLS_DIR) + "/make-sdt";
  if (!std::filesystem::exists(tool))
    GTEST_SKIP() << "make-sdt is not built in " << FLIM_TOOLS_DIR;
  const ToolCase &c = GetParam();
  const std::string path = flim::test::TestDir() + "/out.sdt";
  // The quotes keep each path one shell word, while the options stay outside them so that the
  // shell splits them into separate arguments.
  ASSERT_EQ(std::system(("'" + tool + "' '" + path + "' " + c.options).c_str()), 0);
  CFlimImage set;
  ASSERT_TRUE(set.LoadSdt(path.c_str())) << set.loadError();
  EXPECT_EQ(set.pixelCount(), c.pixelCount);
  EXPECT_EQ(set.channelCount(), c.channels);
  EXPECT_FLOAT_EQ(set.timeWindow(), c.timeWindow);
  EXPECT_EQ(set.countDivisor(), c.countDivisor);
  EXPECT_EQ(set.countsSize(), c.counts);
}

// The time range is divided by the divisor: 5e-8 s / 4 is the 12.5 ns window expected. ThreeBlocks
// expects 32 counts, not 96, because a plain load takes a single block. The names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, MakeSdtTest,
    ::testing::Values(
        ToolCase{"DefaultSample", "--image 8x8 --channels 64", 64, 64, 12.5f, 1, 64 * 64},
        ToolCase{"Reference", "--content reference --channels 128", 1, 128, 12.5f, 1, 128},
        ToolCase{"Background", "--content background --image 4x4 --channels 32", 16, 32, 12.5f, 1, 512},
        ToolCase{"TimeRangeAndDivisor", "--curve --channels 16 --time-range 5e-8 --divisor 4", 1, 16, 12.5f,
                 1, 16},
        ToolCase{"CountIncrement", "--curve --channels 16 --increment 4", 1, 16, 12.5f, 4, 16},
        ToolCase{"LongDescription", "--image 3x3 --channels 8 --description-length 900", 9, 8, 12.5f, 1, 72},
        ToolCase{"OddLength", "--image 3x3 --channels 8 --odd-length", 9, 8, 12.5f, 1, 72},
        ToolCase{"Zip", "--image 5x5 --channels 16 --zip", 25, 16, 12.5f, 1, 400},
        ToolCase{"Counts32", "--image 2x2 --channels 16 --count-bits 32", 4, 16, 12.5f, 1, 64},
        ToolCase{"ThreeBlocks", "--curve --channels 32 --blocks 3", 1, 32, 12.5f, 1, 32}),
    [](const auto &info) { return info.param.name; });

TEST(MakeSdt, RefusesNonsenseOptions) {
  const std::string tool = std::string(FLIM_TOOLS_DIR) + "/make-sdt";
  if (!std::filesystem::exists(tool))
    GTEST_SKIP() << "make-sdt is not built in " << FLIM_TOOLS_DIR;
  const std::string path = flim::test::TestDir() + "/never.sdt";
  // All runs share one path, so a file left by one refused run would fail the checks of the later
  // ones as well.
  for (const std::string options :
       {"--channels 0", "--image 3", "--count-bits 8", "--divisor 0", "--description-length 100", "--what"}) {
    EXPECT_NE(std::system(("'" + tool + "' '" + path + "' " + options + " 2>/dev/null").c_str()), 0)
        << options;
    EXPECT_FALSE(std::filesystem::exists(path)) << options;
  }
}

// Adds up all pixels channel by channel without dividing by their number; the callers compare only
// ratios and peak positions, which the scale doesn't change. The counts must lie curve after
// curve, and channels must be above zero for the modulo.
std::vector<double> MeanCurve(const std::vector<std::uint16_t> &counts, int channels) {
  std::vector<double> mean(static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < counts.size(); ++i)
    mean[i % mean.size()] += counts[i];
  return mean;
}

// The first of equal maxima wins, and an empty curve gives 0.
std::size_t PeakChannel(const std::vector<double> &curve) {
  return static_cast<std::size_t>(std::max_element(curve.begin(), curve.end()) - curve.begin());
}

TEST(SyntheticCounts, DecaysStartAtTheInstrumentResponseAndOutlastIt) {
  flim::SyntheticOptions options;
  options.width = options.height = 32;
  options.channels = 256;
  const std::vector<std::uint16_t> sample = flim::SyntheticCounts(options);
  EXPECT_EQ(sample, flim::SyntheticCounts(options)) << "fixed seed";
  // The channel number stays at 256 from above, so both curves have the same channel width and
  // their peaks can be compared by index.
  options.kind = flim::SyntheticKind::Reference;
  options.width = options.height = 1;
  options.peakPhotons = 5000;
  const std::vector<std::uint16_t> irf = flim::SyntheticCounts(options);

  const std::vector<double> decay = MeanCurve(sample, 256);
  const std::vector<double> response = MeanCurve(irf, 256);
  // 1.5 / 0.0488 is 30.7, cut to 30; the tolerance of one channel below covers the truncation.
  const std::size_t centre = static_cast<std::size_t>(1.5 / (12.5 / 256)); // channel of the response's centre
  EXPECT_NEAR(static_cast<double>(PeakChannel(response)), static_cast<double>(centre), 1.0);
  EXPECT_GE(PeakChannel(decay), PeakChannel(response));
  // Eight channels are about 0.39 ns.
  EXPECT_LE(PeakChannel(decay), PeakChannel(response) + 8);
  // 2 ns after the peak the response is gone, the decay still holds a good part of its peak
  const std::size_t later = PeakChannel(response) + 41;
  EXPECT_LT(response[later], response[PeakChannel(response)] * 1e-3);
  EXPECT_GT(decay[later], decay[PeakChannel(decay)] * 0.15);
  EXPECT_LT(decay[later], decay[PeakChannel(decay)] * 0.8);
}

TEST(SyntheticCounts, SampleShowsCellsOnADimBackground) {
  flim::SyntheticOptions options;
  options.width = options.height = 64;
  options.channels = 64;
  const std::vector<std::uint16_t> counts = flim::SyntheticCounts(options);
  // Summed as long, since the 0L start value sets the type of the addition.
  std::vector<long> sums;
  for (std::size_t p = 0; p < 64 * 64; ++p)
    sums.push_back(std::accumulate(counts.begin() + static_cast<std::ptrdiff_t>(p * 64),
                                   counts.begin() + static_cast<std::ptrdiff_t>(p * 64 + 64), 0L));
  // With 4096 sums the check reads index 4014 against index 409; the floor of 1 keeps the limit at
  // 8 when the dim pixels hold no counts.
  std::sort(sums.begin(), sums.end());
  // the brightest pixels are many times the dimmest tenth
  EXPECT_GT(sums[sums.size() * 98 / 100], 8 * std::max(sums[sums.size() / 10], 1L));
}

} // namespace
