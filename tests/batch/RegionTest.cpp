// --select region: and --within: a GeoJSON region picks what the same pixels clicked would pick, and a
// file that cannot be used stops the run before anything is written.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::RunBatch;
using flim::test::TempFolder;
using flim::test::WriteBytes;

// 4 x 4 pixels of 2 channels, pixel p brighter with p.
std::string Sample() {
  return flim::test::WriteSdt(
      flim::test::ImageFixture(4, 4, 2, [](int p, int c) { return static_cast<std::uint16_t>(p + c); }),
      "sample.sdt");
}

// The square from (1, 1) to (3, 3) holds the centres of pixels 5, 6, 9 and 10; a point is ignored.
const std::string Square = R"({"type":"FeatureCollection","features":[
  {"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[1,1],[3,1],[3,3],[1,3],[1,1]]]}},
  {"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[0,0]}}]})";

struct RegionRow {
  const char *name;
  std::vector<std::string> selection; // with @REGION for the square's file
  std::string samePixels;             // the --select pixels: that must give the same file
};

class RegionSelection : public testing::TestWithParam<RegionRow> {};

TEST_P(RegionSelection, WritesWhatTheSamePixelsListedWrite) {
  const RegionRow &row = GetParam();
  TempFolder folder;
  const std::string region = folder.File("square.geojson");
  WriteBytes(region, Square);
  std::vector<std::string> arguments{"pixels", Sample(), "-o", folder.File("region.txt")};
  for (std::string word : row.selection)
    arguments.push_back(word == "@REGION"              ? region
                        : word.starts_with("region:@") ? "region:" + region
                                                       : word);
  const flim::test::ProgramRun run = RunBatch(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(
      RunBatch({"pixels", Sample(), "--select", "pixels:" + row.samePixels, "-o", folder.File("list.txt")})
          .exitCode,
      0);
  EXPECT_EQ(ReadBytes(folder.File("region.txt")), ReadBytes(folder.File("list.txt")));
  EXPECT_NE(run.err.find("not a polygon"), std::string::npos) << "the point is noted: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RegionSelection,
    testing::Values(
        RegionRow{"Select", {"--select", "region:@"}, "5,6,9,10"},
        RegionRow{"AddsToAnotherSelect", {"--select", "pixels:0", "--select", "region:@"}, "0,5,6,9,10"},
        // sums 2p + 1 of at most 31: above 0.5 x 31 are the pixels from 8 on
        RegionRow{"WithinKeepsTheBrightInside", {"--select", "portion:0.5", "--within", "region:@"}, "9,10"},
        RegionRow{"WithinOfAnotherKind", {"--select", "region:@", "--within", "pixels:6,9,15"}, "6,9"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RegionSelection, AFileThatIsNoRegionIsAUsageErrorAndNothingIsWritten) {
  TempFolder folder;
  const std::vector<std::pair<std::string, std::string>> files{
      {"{\"type\":", "not valid JSON"},
      {R"({"type":"Point","coordinates":[1,2]})", "no polygon"},
      {R"({"type":"Polygon","coordinates":[[[0,0],["a",1],[1,1],[0,0]]]})", "number"}};
  for (const auto &[text, says] : files) {
    WriteBytes(folder.File("bad.geojson"), text);
    const flim::test::ProgramRun run = RunBatch(
        {"save", Sample(), "--select", "region:" + folder.File("bad.geojson"), "-o", folder.File("out.qor")});
    EXPECT_EQ(run.exitCode, 2) << text;
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.qor")));
  }
}

TEST(RegionSelection, TheHelpShowsRegionAndWithin) {
  const flim::test::ProgramRun run = RunBatch({"save", "--help"});
  EXPECT_NE(run.out.find("region:FILE"), std::string::npos);
  EXPECT_NE(run.out.find("--within WHICH"), std::string::npos);
}

} // namespace
