// Files recorded by instruments, against the figures an independent reader gives for them.
#include "data/FlimImage.h"
#include "data/SdtReader.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Checks recorded files and small built fixtures along two paths: through the library, with
// CFlimImage and ListSdtBlocks, and through the sdt-info tool, whose printed lines RunSdtInfo
// turns into a ToolRun. RealFile rows cover a load without options, RealBlock rows a load of one
// chosen block, and both hold the tool to the same figures as the library. Tests that need a
// recorded file or the tool skip themselves when it isn't there. Tool output passes through files
// in the test directory, which the next run there overwrites.
struct ToolRun {
  // Stays -1 unless the tool ended by a normal exit, so a crash can't be taken for exit code 0 or
  // 1.
  int status = -1;
  std::map<std::string, std::string> fields; // "name: value" lines of standard output
  std::string errors;
};

// A file that can't be opened gives an empty string, the same as an empty file; the checks on the
// fields then fail.
std::string Slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The options go into the command unquoted so that "--block 2" reaches the tool as two arguments;
// the file and the output paths are quoted. Standard output and errors go to separate files, so an
// error text never mixes with the parsed fields.
ToolRun RunSdtInfo(const std::string &file, const std::string &options = "") {
  ToolRun run;
  const std::string dir = flim::test::TestDir();
  const std::string command = std::string("'") + FLIM_TOOLS_DIR + "/sdt-info' " + options + " '" + file +
                              "' >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
  // std::system gives a wait status, not the exit code; WEXITSTATUS has a meaning only after
  // WIFEXITED has confirmed a normal exit.
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::istringstream out(Slurp(dir + "/out.txt"));
  for (std::string line; std::getline(out, line);) {
    // Split at the first ": " only, so the value may contain more of them. "block 1: offset 725,
    // ..." is stored under "block 1". Lines without the separator are dropped, and a repeated name
    // keeps its last value.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos)
      run.fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  run.errors = Slurp(dir + "/err.txt");
  return run;
}

// Asked before each run of the tool: without it the shell would report a missing command, which
// would look like a failure of the tool.
bool HaveSdtInfo() {
  return std::filesystem::exists(std::string(FLIM_TOOLS_DIR) + "/sdt-info");
}

struct RealFile {
  std::string name;
  std::string file;
  // When false, the load must fail with the refusal text, and the figures below aren't compared.
  bool readable;
  int channels;
  double timeWindow; // nanoseconds, as the figures give it (six digits)
  int pixels;
  // Sum of the counts in the block that a load without options takes; for the file with three
  // blocks that is the first one.
  long long sum;
  long long max;
  // The library's loadError must equal this text, while the tool's error output needs only to
  // contain it.
  std::string refusal;
  std::vector<std::string> blockLines; // how sdt-info's block lines start, without the "block N: " prefix
};

class RealFileTest : public ::testing::TestWithParam<RealFile> {
protected:
  // Returns an empty string for a missing file, which the tests take as the sign to skip.
  std::string Path() const {
    const std::string path = std::string(FLIM_TESTDATA_DIR) + "/" + GetParam().file;
    if (!std::filesystem::exists(path))
      return "";
    return path;
  }
};

TEST_P(RealFileTest, LoadsWithTheIndependentReadersFigures) {
  const RealFile &c = GetParam();
  const std::string path = Path();
  if (path.empty())
    GTEST_SKIP() << "real instrument files not found in " << FLIM_TESTDATA_DIR;
  CFlimImage set;
  ASSERT_EQ(set.LoadSdt(path.c_str()), c.readable) << set.loadError();
  if (!c.readable) {
    EXPECT_EQ(set.loadError(), c.refusal);
    EXPECT_EQ(set.curves(), nullptr);
    return;
  }
  EXPECT_EQ(set.channelCount(), c.channels);
  // The expected value is rounded to six digits, which can shift it by up to 5e-6 of itself:
  // 10.0067 may be off by 0.00005, and the tolerance is just that wide.
  EXPECT_NEAR(set.timeWindow(), c.timeWindow, c.timeWindow * 5e-6);
  EXPECT_EQ(set.pixelCount(), c.pixels);
  EXPECT_EQ(set.width() * set.height(), c.pixels);
  long long sum = 0;
  long long max = 0;
  for (std::size_t i = 0; i < set.countsSize(); ++i) {
    sum += set.count(i);
    // The template argument is given because std::max can't deduce one type from a long long and a
    // count.
    max = std::max<long long>(max, set.count(i));
  }
  EXPECT_EQ(sum, c.sum);
  EXPECT_EQ(max, c.max);
}

TEST_P(RealFileTest, SdtInfoPrintsTheSameFigures) {
  const RealFile &c = GetParam();
  const std::string path = Path();
  if (path.empty())
    GTEST_SKIP() << "real instrument files not found in " << FLIM_TESTDATA_DIR;
  if (!HaveSdtInfo())
    GTEST_SKIP() << "sdt-info is not built in " << FLIM_TOOLS_DIR;
  // Not const, because operator[] is used on the fields below. It adds an empty string for a
  // missing name, so the comparison fails and shows the empty value.
  ToolRun run = RunSdtInfo(path);
  // each block line starts with these figures, more follow
  for (std::size_t i = 0; i < c.blockLines.size(); ++i) {
    const std::string line = run.fields["block " + std::to_string(i + 1)];
    // Compares only the beginning; substr on a shorter or empty line is still valid and gives a
    // mismatch.
    EXPECT_EQ(line.substr(0, c.blockLines[i].size()), c.blockLines[i]) << line;
  }
  // With three expected lines, "block 4" must not exist, so an extra block can't go unnoticed.
  EXPECT_EQ(run.fields.count("block " + std::to_string(c.blockLines.size() + 1)), 0u);
  if (!c.readable) {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(c.refusal), std::string::npos) << run.errors;
    // A refused file still has its block lines checked above, but it must print no data set
    // figures.
    EXPECT_EQ(run.fields.count("pixelCount"), 0u);
    return;
  }
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.fields["pixelCount"], std::to_string(c.pixels));
  EXPECT_EQ(run.fields["channelCount"], std::to_string(c.channels));
  EXPECT_EQ(run.fields["countSum"], std::to_string(c.sum));
  EXPECT_EQ(run.fields["maxCount"], std::to_string(c.max));
  EXPECT_NEAR(std::stod(run.fields["timeWindow"]), c.timeWindow, c.timeWindow * 5e-6);
}

// The length is the size of the uncompressed counts, also for the zip file: 65536 pixels * 256
// channels * 2 bytes = 33554432. With 32-bit counts, 4096 channels take 16384 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, RealFileTest,
    ::testing::Values(
        RealFile{"Image64",
                 "image64_uint16.sdt",
                 true,
                 256,
                 12.5112,
                 4096,
                 1005602,
                 87,
                 "",
                 {"offset 7679, length 2097152, type 0x0013, countBits 16, compression none, description 0"}},
        RealFile{"Curve4096",
                 "curve4096_uint16.sdt",
                 true,
                 4096,
                 3.33632,
                 1,
                 505496,
                 5645,
                 "",
                 {"offset 18123, length 8192, type 0x0003, countBits 16, compression none, description 0"}},
        RealFile{"ThreeBlocks",
                 "three_blocks_1024.sdt",
                 true,
                 1024,
                 20.006,
                 1,
                 186554,
                 65535,
                 "",
                 {"offset 14705, length 2048, type 0x0003, countBits 16, compression none, description 0",
                  "offset 16775, length 2048, type 0x0003, countBits 16, compression none, description 1",
                  "offset 18845, length 2048, type 0x0003, countBits 16, compression none, description 2"}},
        RealFile{"ZipImage256",
                 "image256_zip.sdt",
                 true,
                 256,
                 10.0067,
                 65536,
                 4927479,
                 163,
                 "",
                 {"offset 758, length 33554432, type 0x1013, countBits 16, compression zip, description 0"}},
        // 32-bit counts beyond 16 bits, loaded with their true values
        RealFile{"Curve4096Counts32",
                 "curve4096_uint32.sdt",
                 true,
                 4096,
                 11.9908,
                 1,
                 44776644,
                 1261757,
                 "",
                 {"offset 29189, length 16384, type 0x0109, countBits 32, compression none, description 0"}}),
    [](const auto &info) { return info.param.name; });

// One row of the README's figures for one data block.
struct RealBlock {
  std::string name;
  std::string file;
  int blocks; // in the file
  // Counted from 1, as in the load options and in sdt-info's --block.
  int block;
  int description;
  // Width of a count as stored in the file; the width held after loading depends on the largest
  // count instead.
  int countBits;
  flim::SdtCompression compression;
  int channels;
  double timeWindow;
  int pixels;
  // One number is enough because the images in the rows are square: 64 * 64 = 4096 pixels, and a
  // single curve is 1 by 1.
  int side; // image width and height
  long long sum;
  long long max;
};

class RealBlockTest : public ::testing::TestWithParam<RealBlock> {
protected:
  // A skip in SetUp keeps the test body from running, so the tests below use path without checking
  // it again.
  void SetUp() override {
    path = std::string(FLIM_TESTDATA_DIR) + "/" + GetParam().file;
    if (!std::filesystem::exists(path))
      GTEST_SKIP() << "real instrument files not found in " << FLIM_TESTDATA_DIR;
  }
  std::string path;
};

TEST_P(RealBlockTest, ListedWithItsOwnDescription) {
  const RealBlock &c = GetParam();
  // Starts with a text so that the check below proves a successful listing clears it, not merely
  // leaves it alone.
  std::string reason = "unset";
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(path.c_str(), &reason);
  EXPECT_EQ(reason, "");
  // Must stop the test on a mismatch, since the next line indexes the list with the expected block
  // number.
  ASSERT_EQ(static_cast<int>(blocks.size()), c.blocks);
  const flim::SdtBlockInfo &b = blocks[static_cast<std::size_t>(c.block - 1)];
  EXPECT_EQ(b.number, c.block);
  EXPECT_EQ(b.refusal, "");
  EXPECT_EQ(b.description, c.description);
  EXPECT_EQ(b.countBits, c.countBits);
  EXPECT_EQ(b.compression, c.compression);
  EXPECT_EQ(b.channelCount, c.channels);
  EXPECT_NEAR(b.timeWindow, c.timeWindow, c.timeWindow * 5e-6);
  EXPECT_EQ(b.pixelCount, c.pixels);
  EXPECT_EQ(b.width, c.side);
  EXPECT_EQ(b.height, c.side);
  // a compressed block's sums come only from loading it
  EXPECT_EQ(b.totalsKnown, c.compression == flim::SdtCompression::None);
  // For the zip row the sums are left to the loading test below, which checks them for every row.
  if (b.totalsKnown) {
    EXPECT_EQ(static_cast<long long>(b.photonSum), c.sum);
    EXPECT_EQ(static_cast<long long>(b.peak), c.max);
  }
}

TEST_P(RealBlockTest, LoadsWithTheIndependentReadersFigures) {
  const RealBlock &c = GetParam();
  CFlimImage set;
  flim::SdtLoadOptions options;
  options.block = c.block;
  // The path overload with options picks the block; stopping on failure keeps the figures of an
  // empty set out of the report.
  ASSERT_TRUE(set.LoadSdt(path.c_str(), options)) << set.loadError();
  EXPECT_EQ(set.block(), c.block);
  EXPECT_EQ(set.channelCount(), c.channels);
  EXPECT_NEAR(set.timeWindow(), c.timeWindow, c.timeWindow * 5e-6);
  EXPECT_EQ(set.pixelCount(), c.pixels);
  EXPECT_EQ(set.width(), c.side);
  const flim::CountTotals totals = flim::TotalsOf(set);
  EXPECT_EQ(static_cast<long long>(totals.sum), c.sum);
  EXPECT_EQ(static_cast<long long>(totals.peak), c.max);
  // held in 16 bits exactly when every count fits them
  EXPECT_EQ(set.countBits(), c.max > 65535 ? 32 : 16);
}

TEST_P(RealBlockTest, SdtInfoPrintsTheBlock) {
  const RealBlock &c = GetParam();
  if (!HaveSdtInfo())
    GTEST_SKIP() << "sdt-info is not built in " << FLIM_TOOLS_DIR;
  // Selecting the block makes the figures outside the block lines describe that block, not the
  // first one.
  ToolRun run = RunSdtInfo(path, "--block " + std::to_string(c.block));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.fields["pixelCount"], std::to_string(c.pixels));
  EXPECT_EQ(run.fields["channelCount"], std::to_string(c.channels));
  EXPECT_EQ(run.fields["countSum"], std::to_string(c.sum));
  EXPECT_EQ(run.fields["maxCount"], std::to_string(c.max));
  const std::string line = run.fields["block " + std::to_string(c.block)];
  // Searched for anywhere in the line, since offset, length and type come before it.
  const std::string figures = "pixels " + std::to_string(c.pixels) + ", width " + std::to_string(c.side) +
                              ", height " + std::to_string(c.side) + ", channels " +
                              std::to_string(c.channels);
  EXPECT_NE(line.find(figures), std::string::npos) << line;
  // Expected for the zip block too: the tool loads the selected block, so its sum and peak are
  // known here, unlike in a mere listing.
  EXPECT_NE(line.find(", sum " + std::to_string(c.sum) + ", peak " + std::to_string(c.max)),
            std::string::npos)
      << line;
}

constexpr auto kPlain = flim::SdtCompression::None;

// The three blocks of one file share their channels and time window but differ in sum and peak, so
// those two figures reveal a load of the wrong block.
INSTANTIATE_TEST_SUITE_P(Files, RealBlockTest,
                         ::testing::Values(RealBlock{"Image64", "image64_uint16.sdt", 1, 1, 0, 16, kPlain,
                                                     256, 12.5112, 4096, 64, 1005602, 87},
                                           RealBlock{"Curve4096", "curve4096_uint16.sdt", 1, 1, 0, 16, kPlain,
                                                     4096, 3.33632, 1, 1, 505496, 5645},
                                           RealBlock{"ThreeBlocks1", "three_blocks_1024.sdt", 3, 1, 0, 16,
                                                     kPlain, 1024, 20.006, 1, 1, 186554, 65535},
                                           RealBlock{"ThreeBlocks2", "three_blocks_1024.sdt", 3, 2, 1, 16,
                                                     kPlain, 1024, 20.006, 1, 1, 1485465, 10685},
                                           RealBlock{"ThreeBlocks3", "three_blocks_1024.sdt", 3, 3, 2, 16,
                                                     kPlain, 1024, 20.006, 1, 1, 1401925, 6560},
                                           RealBlock{"ZipImage256", "image256_zip.sdt", 1, 1, 0, 16,
                                                     flim::SdtCompression::Zip, 256, 10.0067, 65536, 256,
                                                     4927479, 163},
                                           RealBlock{"Curve4096Counts32", "curve4096_uint32.sdt", 1, 1, 0, 32,
                                                     kPlain, 4096, 11.9908, 1, 1, 44776644, 1261757}),
                         [](const auto &info) { return info.param.name; });

// Uses a built fixture, so it needs only the tool and no recorded file.
TEST(SdtInfo, PrintsTheDataSetOfAFixture) {
  if (!HaveSdtInfo())
    GTEST_SKIP() << "sdt-info is not built in " << FLIM_TOOLS_DIR;
  // The raw counts of the four pixels are 0 2 4, 10 12 14, 20 22 24 and 30 32 34, with sums 6, 36,
  // 66 and 96.
  flim::test::SdtFixture f = flim::test::ImageFixture(
      2, 2, 3, [](int p, int c) { return static_cast<std::uint16_t>(p * 10 + c * 2); });
  // Each count is divided by 2: the total of 204 becomes 102, the largest count 34 becomes 17, and
  // the pixel sums 96 and 6 become 48 and 3.
  f.countIncrement = 2;
  f.measMode = 9;
  // If it were read as data, the largest count would be 250 instead of 17.
  f.counts.push_back(500); // after the last whole curve: in no sum
  const ToolRun run = RunSdtInfo(flim::test::WriteSdt(f, "f.sdt"));
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::map<std::string, std::string> expected = {
      {"pixelCount", "4"},   {"width", "2"},    {"height", "2"},        {"channelCount", "3"},
      {"countDivisor", "2"}, {"measMode", "9"}, {"maxIntensity", "48"}, {"minIntensity", "3"},
      {"countSum", "102"},   {"maxCount", "17"}};
  // The run is const, so at() is used; a missing name throws and fails the test.
  for (const auto &[name, value] : expected)
    EXPECT_EQ(run.fields.at(name), value) << name;
}

TEST(SdtInfo, RefusedFileGivesTheReasonAndExitCodeOne) {
  if (!HaveSdtInfo())
    GTEST_SKIP() << "sdt-info is not built in " << FLIM_TOOLS_DIR;
  flim::test::SdtFixture f = flim::test::CurveFixture({1, 2});
  // Added to the type that the fixture writes, which then shows as 0x4013 in the block line.
  f.extraTypeBits = 0x4000;
  const ToolRun run = RunSdtInfo(flim::test::WriteSdt(f, "lz4.sdt"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("data block is LZ4-compressed"), std::string::npos) << run.errors;
  const std::string prefix =
      "offset 725, length 4, type 0x4013, countBits 16, compression lz4, description 0";
  // The block is still listed although its data is refused; the length of 4 is two counts of 2
  // bytes.
  EXPECT_EQ(run.fields.at("block 1").substr(0, prefix.size()), prefix);
}

} // namespace
