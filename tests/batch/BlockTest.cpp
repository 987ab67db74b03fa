// --block N reads that data block of every input, and info describes files block by block.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::RunBatch;

// Three blocks of 2 x 2 pixels and 3 channels: block k holds the counts of block 1 plus k - 1.
std::string ThreeBlocks(std::uint16_t base, const std::string &name) {
  // Within a block the counts rise by one from channel to channel and on into the next pixel, so
  // no two are equal and a swapped pixel or channel shows.
  auto fixture = flim::test::ImageFixture(
      2, 2, 3, [base](int p, int c) { return static_cast<std::uint16_t>(base + p * 3 + c); });
  fixture.blocks = 3;
  return flim::test::WriteSdt(fixture, name);
}

// The parameter is the block number as given to --block, counted from 1.
class EveryBlock : public testing::TestWithParam<int> {};

TEST_P(EveryBlock, PixelsAreTheCountsOfThatBlock) {
  const int block = GetParam();
  flim::test::TempFolder out;
  const auto run = RunBatch({"pixels", ThreeBlocks(10, "s.sdt"), "--select", "all", "--block",
                             std::to_string(block), "-o", out.File("p.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One line for each pixel, with three spaces after every count, the last one included. For block
  // 2 the first line is "11   12   13   " and CR LF.
  std::string expected;
  for (int p = 0; p < 4; ++p) {
    for (int c = 0; c < 3; ++c)
      expected += std::to_string(10 + p * 3 + c + block - 1) + "   ";
    expected += "\r\n";
  }
  EXPECT_EQ(ReadBytes(out.File("p.txt")), expected);
}

// The sample starts at 10 and the set at 100, so the sums show which file was read. For block 2,
// channel 0 gives 101 + 110 = 211; the sample's own counts would give 11 + 20 = 31.
TEST_P(EveryBlock, TheSetOfRefComesFromTheSameBlock) {
  const int block = GetParam();
  flim::test::TempFolder out;
  const auto run = RunBatch({"ref", ThreeBlocks(10, "s.sdt"), ThreeBlocks(100, "r.sdt"), "--select",
                             "pixels:0,3", "--block", std::to_string(block), "-o", out.File("r.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string expected;
  for (int c = 0; c < 3; ++c)
    expected += std::to_string((100 + c + block - 1) + (100 + 9 + c + block - 1)) + "\r\n";
  EXPECT_EQ(ReadBytes(out.File("r.txt")), expected);
}

INSTANTIATE_TEST_SUITE_P(Batch, EveryBlock, testing::Values(1, 2, 3));

// The number is well formed, so this is exit 1 and not a usage error. The notice about the
// selection comes first because the run gives no --select.
TEST(Blocks, ABlockBeyondTheFileIsAFailureOfThatFile) {
  flim::test::TempFolder out;
  const std::string sample = ThreeBlocks(10, "s.sdt");
  const auto run = RunBatch({"save", sample, "--block", "4", "-o", out.File("s.qor")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, flim::test::NothingSelected + "flim-batch: " + sample +
                         ": there is no data block 4: the file has 3\n");
  EXPECT_EQ(out.EntryCount(), 0);
}

TEST(Info, DescribesTheChosenBlockAndListsEveryBlock) {
  const std::string sample = ThreeBlocks(0, "s.sdt");
  const auto run = RunBatch({"info", sample, "--block", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // block 2 counts 1 + p x 3 + c: 66 + 12 = 78 photons, the brightest pixel 10 + 11 + 12 = 33
  EXPECT_NE(run.out.find("\ncountSum: 78\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nmaxIntensity: 33\n"), std::string::npos) << run.out;
  // The leading line break ties each match to the start of a line.
  for (const char *line : {"\nblock 1: ", "\nblock 2: ", "\nblock 3: "})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

TEST(Info, NamesEachOfSeveralFilesAndGoesOnPastARefusedOne) {
  const std::string good = ThreeBlocks(0, "good.sdt");
  auto lz4 = flim::test::CurveFixture({1, 2});
  // With this bit in the block's type the reader refuses the data as LZ4-compressed.
  lz4.extraTypeBits = 0x4000;
  const std::string refused = flim::test::WriteSdt(lz4, "lz4.sdt");
  // The refused file goes first, so that output for the good one proves the run went on; the exit
  // status still reports the failure.
  const auto run = RunBatch({"info", refused, good});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "flim-batch: " + refused + ": data block is LZ4-compressed\n");
  const std::size_t second = run.out.find("file: " + good + "\n");
  ASSERT_NE(second, std::string::npos) << run.out;
  EXPECT_TRUE(run.out.starts_with("file: " + refused + "\nblock 1: "))
      << "the refused file's blocks are listed";
  // Searching from the second file's heading keeps a match in the first file's part from passing.
  EXPECT_NE(run.out.find("pixelCount: 4\n", second), std::string::npos);
}

} // namespace
