// What flim-batch tells a newcomer: a run that would select nothing, an output of no pixels, a command
// put after the files, the version, and the window's word for the peak intensity.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using flim::test::RunBatch;

// The sample has 2 x 2 pixels of 3 channels, and pixel p counts 10p, 10p + 1 and 10p + 2, so the
// last one holds 30, 31 and 32.
std::string Sample() {
  return flim::test::WriteSdt(
      flim::test::ImageFixture(2, 2, 3, [](int p, int c) { return static_cast<std::uint16_t>(10 * p + c); }),
      "cell.sdt");
}

TEST(FriendlyRefusals, AnOutputOfNoPixelsIsWrittenAndSaidSo) {
  flim::test::TempFolder out;
  const std::string sample = Sample();
  // A selection is given here but matches no pixel, which is still a success: status 0, an output
  // file, and one message naming the sample.
  const auto run = RunBatch({"save", sample, "--select", "portion:1.5", "-o", out.File("none.qor")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(out.File("none.qor")));
  EXPECT_EQ(run.err, "flim-batch: " + sample + ": no pixel is selected; its file is written with none\n");
}

TEST(FriendlyRefusals, ARunWithoutSelectWarnsAndGoesOn) {
  flim::test::TempFolder out;
  const auto run = RunBatch({"pixels", Sample(), "-o", out.File("p.txt")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, flim::test::NothingSelected) << "once for the run, not again for its file";
  EXPECT_TRUE(std::filesystem::exists(out.File("p.txt")));
}

TEST(FriendlyRefusals, ACommandAfterTheFilesIsPointedToTheFront) {
  const auto run = RunBatch({Sample(), "save", "-o", "x.qor"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "flim-batch: commands come first: flim-batch save FILE...\nTry 'flim-batch --help'.\n");
}

TEST(FriendlyRefusals, TheVersionAndMaxCounts) {
  const auto version = RunBatch({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. Below, only a dot is looked for, so that a new version number needs no change here.
  EXPECT_EQ(version.out.rfind("flim-batch ", 0), 0u);
  EXPECT_NE(version.out.find('.'), std::string::npos) << version.out;
  flim::test::TempFolder out;
  const std::string sample = Sample();
  // Both runs must succeed before their bytes are compared. The last channel is the highest in
  // this sample, so the peaks are 2, 12, 22 and 32.
  ASSERT_EQ(RunBatch({"intensity", sample, "--mode", "max-counts", "-o", out.File("max.tiff")}).exitCode, 0);
  ASSERT_EQ(RunBatch({"intensity", sample, "--mode", "peak", "-o", out.File("peak.tiff")}).exitCode, 0);
  EXPECT_EQ(flim::test::ReadBytes(out.File("max.tiff")), flim::test::ReadBytes(out.File("peak.tiff")));
}

} // namespace
