// flim-batch intensity: the TIFF of the core's writer for the same set, mode and block, and its help.
#include "batch/BatchRun.h"
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "export/IntensityTiff.h"
#include "support/SdtBuilder.h"
#include "support/StatusReason.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::RunBatch;

// The options are what flim-batch is given; mode and block are what the core is asked for
// directly. Each row must keep the two in step by hand: mode 1 goes with sums, mode 0 with peaks,
// and blocks count from 1.
struct IntensityCase {
  std::string name;
  std::vector<std::string> options;
  int mode;
  int block;
};

void PrintTo(const IntensityCase &row, std::ostream *out) {
  *out << row.name;
}

// Three blocks of 3 x 3 pixels and 3 channels whose sums and peaks differ from block to block.
flim::test::SdtFixture ThreeBlocks() {
  // Channel 1 dominates: pixel 8 counts 56, 40008 and 58, so its peak is 40008 and its sum 40122.
  // A mix-up of the two modes therefore changes the map.
  auto fixture = flim::test::ImageFixture(
      3, 3, 3, [](int p, int c) { return static_cast<std::uint16_t>(c == 1 ? 40000 + p : 7 * p + c); });
  fixture.blocks = 3;
  return fixture;
}

class IntensityParity : public testing::TestWithParam<IntensityCase> {};

TEST_P(IntensityParity, WritesTheFileOfTheCoresWriter) {
  const IntensityCase &row = GetParam();
  const std::string sample = flim::test::WriteSdt(ThreeBlocks(), "cell.sdt");
  flim::test::TempFolder out;
  std::vector<std::string> arguments{"intensity", sample, "-o", out.File("cell.tiff")};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const auto run = RunBatch(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The expected file is made afresh from the same sample through the core, so no stored TIFF has
  // to be kept up to date.
  CFlimImage set;
  flim::FileSource file;
  std::string reason;
  ASSERT_TRUE(file.Open(sample.c_str(), reason)) << reason;
  flim::SdtLoadOptions options;
  options.block = row.block;
  ASSERT_TRUE(set.LoadSdt(file, options)) << set.loadError();
  // The writer is handed only the set, with no mode, so the map must be computed before the file
  // is written.
  set.ComputeIntensity(row.mode);
  ASSERT_TRUE(flim::test::Written(flim::WriteIntensityTiff(out.File("expected.tiff"), set), reason))
      << reason;
  const std::string expected = ReadBytes(out.File("expected.tiff"));
  // Nine pixels of 4 bytes take 36 bytes, and a TIFF needs a header besides. This keeps two empty
  // files from passing as equal.
  EXPECT_GT(expected.size(), 9u * 4u);
  EXPECT_EQ(ReadBytes(out.File("cell.tiff")), expected);
}

// The first row gives no options and so fixes the defaults, sums of block 1. The last row covers
// the spelling with an equals sign.
INSTANTIATE_TEST_SUITE_P(Batch, IntensityParity,
                         testing::Values(IntensityCase{"PhotonSums", {}, 1, 1},
                                         IntensityCase{"PeakCounts", {"--mode", "peak"}, 0, 1},
                                         IntensityCase{"SumsOfTheThirdBlock", {"--block", "3"}, 1, 3},
                                         IntensityCase{
                                             "PeaksOfTheSecondBlock", {"--mode=peak", "--block=2"}, 0, 2}),
                         [](const testing::TestParamInfo<IntensityCase> &info) { return info.param.name; });

TEST(IntensityHelp, TellsTheCommandAndItsOptions) {
  const auto run = RunBatch({"intensity", "--help"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Usage: flim-batch intensity SAMPLE... -o OUT.tiff [OPTIONS]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("32-bit greyscale TIFF"), std::string::npos) << run.out;
  for (const char *option : {"-o, --output OUT", "-j, --jobs N", "--block N", "--mode sum|peak"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  EXPECT_EQ(run.out.find("--select"), std::string::npos) << "the map does not depend on a selection";

  const auto program = RunBatch({"--help"});
  ASSERT_EQ(program.exitCode, 0);
  // The match starts at a line break and ends with one, so the command's entry must stand as a
  // whole line of the general help.
  EXPECT_NE(
      program.out.find("\n  intensity SAMPLE... -o OUT   the intensity map as a 32-bit greyscale TIFF\n"),
      std::string::npos)
      << program.out;
}

} // namespace
