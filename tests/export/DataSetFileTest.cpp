/*
 * Saves small data sets through WriteDataSetFile and compares the resulting text byte for byte.
 * Fixtures are written as SDT files, loaded into a CFlimImage and given an intensity map before
 * the save, since the file ends with that map. The parameterized cases vary the selection mask,
 * the width of the counts and the map's mode against a literal expected text. The remaining tests
 * cover the rounding of the time axis, saving over an earlier file and the reason given on
 * failure.
 */
#include "export/DataSetFile.h"

#include "data/FlimImage.h"

#include "support/SdtBuilder.h"
#include "support/StatusReason.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::TempFolder;

// Loads a set the way the program does: from an SDT file, then its photon-sum map.
void Load(CFlimImage &set, const flim::test::SdtFixture &fixture) {
  const std::string path = flim::test::WriteSdt(fixture, "set.sdt");
  // In a helper, ASSERT_TRUE leaves only the helper: after a failed load the calling test goes on,
  // with the failure recorded and no map computed.
  ASSERT_TRUE(set.LoadSdt(path.c_str())) << set.loadError();
  // Mode 1 makes each intensity the sum of the pixel's counts; mode 0 takes the peak count.
  set.ComputeIntensity(1);
}

// 2 x 2 pixels, 3 channels of 0.5 ns; pixel 2 counts 4, 0, 65535.
flim::test::SdtFixture TwoByTwo() {
  // One inner list per pixel, pixels running row after row, so pixel 2 starts the second row. Its
  // 4 + 0 + 65535 = 65539 no longer fits 16 bits, which shows whether the map is kept wider than
  // the counts.
  const std::vector<std::vector<std::uint16_t>> curves{{10, 0, 0}, {5, 15, 0}, {4, 0, 65535}, {40, 0, 0}};
  auto fixture = flim::test::ImageFixture(2, 2, 3, [&curves](int p, int c) { return curves[p][c]; });
  // The fixture takes seconds: 1.5e-9 s over 3 channels is 0.5 ns each, which gives the axis 0,
  // 0.5, 1.
  fixture.timeRange = 1.5e-9f;
  return fixture;
}

TEST(DataSetFile, WritesTheTwoByTwoExampleByteForByte) {
  CFlimImage set;
  Load(set, TwoByTwo());
  // Checked before the save because the expected axis line rests on this width.
  ASSERT_EQ(set.channelWidth(), 0.5);
  TempFolder folder;
  const std::string path = folder.File("set.qor");
  std::string reason;
  // The mask picks pixel 2 and the last argument is the number of picked pixels. That number
  // appears on the sixth line, and each picked pixel then gets a line of its index and its counts.
  // Axis, curve and map lines carry a space before the line end; the size and count lines do not.
  ASSERT_TRUE(flim::test::Written(flim::WriteDataSetFile(path, set, {0, 0, 1, 0}, 1), reason)) << reason;
  // intensities are the photon sums: 10, 20, 65539, 40
  EXPECT_EQ(ReadBytes(path), "Comment line 1\r\n"
                             "Comment line 2\r\n"
                             "FLIM Image\r\n"
                             "2 2\r\n"
                             "3\r\n"
                             "1\r\n"
                             "0 0.5 1 \r\n"
                             "2 4 0 65535 \r\n"
                             "Intensity map:\r\n"
                             "10 20 \r\n"
                             "65539 40 \r\n");
}

// One save and its full expected text. With loaded false the set stays as constructed. The mask
// and the selected count are passed on separately, so each row must keep them in agreement.
struct DataSetCase {
  std::string name;
  bool loaded;
  std::vector<std::uint8_t> mask;
  std::int32_t selectedCount;
  std::string bytes;
};

class DataSetFileCases : public testing::TestWithParam<DataSetCase> {};

// A reused set could hide state from an earlier case, so each case has its own set and folder.
TEST_P(DataSetFileCases, WritesTheLinesOfTheCase) {
  const DataSetCase &c = GetParam();
  CFlimImage set;
  if (c.loaded)
    Load(set, TwoByTwo());
  TempFolder folder;
  const std::string path = folder.File("set.qor");
  ASSERT_TRUE(flim::WriteDataSetFile(path, set, c.mask, c.selectedCount));
  EXPECT_EQ(ReadBytes(path), c.bytes);
}

// The three fixed lines in front of the part that varies; each expected text below starts with
// them.
const std::string Head = "Comment line 1\r\nComment line 2\r\nFLIM Image\r\n";

// Any nonzero mask byte selects: 7 and 255 work like 1. Pixels past the end of a short mask count
// as not selected, so {0, 1} writes pixel 1 alone out of four. Without a loaded sample the sizes
// are 0 and the axis line is still there, but empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataSetFileCases,
    testing::Values(
        DataSetCase{"NoPixelSelected",
                    true,
                    {0, 0, 0, 0},
                    0,
                    Head + "2 2\r\n3\r\n0\r\n0 0.5 1 \r\nIntensity map:\r\n10 20 \r\n65539 40 \r\n"},
        DataSetCase{"AllSelectedInIndexOrder",
                    true,
                    {1, 7, 1, 255},
                    4,
                    Head + "2 2\r\n3\r\n4\r\n0 0.5 1 \r\n0 10 0 0 \r\n1 5 15 0 \r\n2 4 0 65535 \r\n"
                           "3 40 0 0 \r\nIntensity map:\r\n10 20 \r\n65539 40 \r\n"},
        DataSetCase{"NoSampleLoaded", false, {}, 0, Head + "0 0\r\n0\r\n0\r\n\r\nIntensity map:\r\n"},
        DataSetCase{
            "MaskShorterThanTheSet",
            true,
            {0, 1},
            1,
            Head + "2 2\r\n3\r\n1\r\n0 0.5 1 \r\n1 5 15 0 \r\nIntensity map:\r\n10 20 \r\n65539 40 \r\n"}),
    [](const testing::TestParamInfo<DataSetCase> &info) { return info.param.name; });

// TwoByTwo()'s geometry and time scale with counts of a 32-bit block.
struct WideCase {
  std::string name;
  std::vector<std::uint32_t> counts;
  // 32 where some count passes 65535, 16 where all of them fit and the load narrows them.
  int countBits; // as the data set holds them
  int mode;      // of the intensity map
  std::vector<std::uint8_t> mask;
  std::int32_t selectedCount;
  std::string bytes;
};

class WideDataSetFile : public testing::TestWithParam<WideCase> {};

TEST_P(WideDataSetFile, WritesTheTrueCountsAndIntensities) {
  const WideCase &c = GetParam();
  auto fixture = TwoByTwo();
  // Twelve counts, three per pixel in pixel order, stand in for the 16-bit counts of TwoByTwo().
  fixture.counts32 = c.counts;
  CFlimImage set;
  Load(set, fixture);
  ASSERT_EQ(set.countBits(), c.countBits);
  // Replaces the photon sums that Load left with the map of the case's mode.
  set.ComputeIntensity(c.mode);
  TempFolder folder;
  const std::string path = folder.File("set.qor");
  ASSERT_TRUE(flim::WriteDataSetFile(path, set, c.mask, c.selectedCount));
  EXPECT_EQ(ReadBytes(path), c.bytes);
}

// Pixel 2 peaks at 2147483643 and sums to 2147483647, the largest intensity a load accepts.
const std::vector<std::uint32_t> WideCounts{10, 0, 0, 5, 15, 0, 4, 0, 2147483643, 65536, 70000, 1};

// Pixel 3 shows both modes at once: 65536 + 70000 + 1 = 135537 as a sum, 70000 as a peak. Pixel 1
// gives 20 and 15. The curve lines stay the same counts in either mode, as only the map depends on
// it.
INSTANTIATE_TEST_SUITE_P(
    Blocks, WideDataSetFile,
    testing::Values(WideCase{"PhotonSums",
                             WideCounts,
                             32,
                             1,
                             {0, 0, 1, 1},
                             2,
                             Head + "2 2\r\n3\r\n2\r\n0 0.5 1 \r\n2 4 0 2147483643 \r\n3 65536 70000 1 \r\n"
                                    "Intensity map:\r\n10 20 \r\n2147483647 135537 \r\n"},
                    WideCase{"PeakCounts",
                             WideCounts,
                             32,
                             0,
                             {1, 0, 0, 1},
                             2,
                             Head + "2 2\r\n3\r\n2\r\n0 0.5 1 \r\n0 10 0 0 \r\n3 65536 70000 1 \r\n"
                                    "Intensity map:\r\n10 15 \r\n2147483643 70000 \r\n"},
                    // the example's own counts in 32 bits give the example's bytes
                    WideCase{"FittingSixteenBitsNarrowed",
                             {10, 0, 0, 5, 15, 0, 4, 0, 65535, 40, 0, 0},
                             16,
                             1,
                             {0, 0, 1, 0},
                             1,
                             Head + "2 2\r\n3\r\n1\r\n0 0.5 1 \r\n2 4 0 65535 \r\n"
                                    "Intensity map:\r\n10 20 \r\n65539 40 \r\n"}),
    [](const testing::TestParamInfo<WideCase> &info) { return info.param.name; });

TEST(DataSetFile, TimeAxisIsARunningSum) {
  // 0.1 ns channels: a running sum drifts from i x width in the last digits that six digits show
  auto fixture = flim::test::ImageFixture(1, 1, 40, [](int, int c) { return static_cast<std::uint16_t>(c); });
  // 4e-9 s over 40 channels is 0.1 ns each, a width that binary cannot hold exactly.
  fixture.timeRange = 4e-9f;
  CFlimImage set;
  Load(set, fixture);
  // Builds the expected axis by the same repeated addition: the first value is 0 with nothing
  // added, the last is the sum of 39 widths. Computing i x width here instead could differ in a
  // printed digit.
  std::string axis;
  double t = 0;
  char scratch[32];
  for (int i = 0; i < 40; ++i) {
    if (i > 0)
      t += set.channelWidth();
    std::snprintf(scratch, sizeof scratch, "%g ", t);
    axis += scratch;
  }
  TempFolder folder;
  const std::string path = folder.File("axis.qor");
  // With nothing selected there are no curve lines, so the axis is followed directly by the map
  // heading.
  ASSERT_TRUE(flim::WriteDataSetFile(path, set, {0}, 0));
  const std::string bytes = ReadBytes(path);
  // The channel count and the selected count in front pin the axis to its place, and the heading
  // behind it rules out extra values.
  EXPECT_NE(bytes.find("\r\n40\r\n0\r\n" + axis + "\r\nIntensity map:\r\n"), std::string::npos) << bytes;
}

// The second file is shorter than the first, having no curve lines, so leftovers of the first
// would show at its end. The entry count shows that no further file stays in the folder.
TEST(DataSetFile, SavingTwiceLeavesOnlyTheSecond) {
  CFlimImage set;
  Load(set, TwoByTwo());
  TempFolder folder;
  const std::string path = folder.File("set.qor");
  ASSERT_TRUE(flim::WriteDataSetFile(path, set, {1, 1, 1, 1}, 4));
  ASSERT_TRUE(flim::WriteDataSetFile(path, set, {0, 0, 0, 0}, 0));
  EXPECT_EQ(ReadBytes(path), Head + "2 2\r\n3\r\n0\r\n0 0.5 1 \r\nIntensity map:\r\n10 20 \r\n65539 40 \r\n");
  EXPECT_EQ(folder.EntryCount(), 1);
}

TEST(DataSetFile, FailureAnswersFalseWithTheReason) {
  CFlimImage set;
  Load(set, TwoByTwo());
  TempFolder folder;
  std::string reason;
  // The folder "gone" does not exist, so the file cannot be created there.
  EXPECT_FALSE(
      flim::test::Written(flim::WriteDataSetFile(folder.File("gone/set.qor"), set, {1, 1, 1, 1}, 4), reason));
  EXPECT_FALSE(reason.empty());
  // Cleared so that the second check cannot pass on the text of the first failure.
  reason.clear();
  // On Linux /dev/full can be opened but refuses each write for lack of space, so this failure
  // comes from writing, not from opening.
  EXPECT_FALSE(flim::test::Written(flim::WriteDataSetFile("/dev/full", set, {1, 1, 1, 1}, 4), reason));
  EXPECT_FALSE(reason.empty());
}

} // namespace
