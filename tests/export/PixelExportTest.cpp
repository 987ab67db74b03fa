#include "export/PixelExport.h"

#include "data/FlimImage.h"

#include "support/TempFolder.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::TempFolder;
using flim::test::WriteBytes;
using Sums = std::vector<std::uint32_t>;
using Mask = std::vector<std::uint8_t>;

std::unique_ptr<CFlimImage> Load(const flim::test::SdtFixture &fixture) {
  auto set = std::make_unique<CFlimImage>();
  const std::string path = flim::test::WriteSdt(fixture, "set.sdt");
  EXPECT_TRUE(set->LoadSdt(path.c_str())) << set->loadError();
  return set;
}

// 2 x 2 pixels of 3 channels: pixel p counts 100 p + c, pixel 3 full range.
std::unique_ptr<CFlimImage> Square() {
  return Load(flim::test::ImageFixture(
      2, 2, 3, [](int p, int c) { return static_cast<std::uint16_t>(p == 3 ? 65535 - c : 100 * p + c); }));
}

std::unique_ptr<CFlimImage> OneCurve() {
  return Load(flim::test::CurveFixture({7, 8, 9}));
}

struct PixelCase {
  std::string name;
  Mask mask;
  std::string bytes;
};

class PixelExportCases : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelExportCases, ReplacesTheFileWithTheSelectedCurves) {
  auto set = Square();
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  WriteBytes(path, "an older export\r\n");
  std::string reason;
  ASSERT_TRUE(flim::WritePixelExport(path, *set, GetParam().mask, &reason)) << reason;
  EXPECT_EQ(ReadBytes(path), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PixelExportCases,
    testing::Values(PixelCase{"NoPixelSelected", {0, 0, 0, 0}, ""}, PixelCase{"NoSampleSelection", {}, ""},
                    PixelCase{"OneInTheMiddle", {0, 0, 9, 0}, "200   201   202   \r\n"},
                    PixelCase{"AllInIndexOrderFullRange",
                              {1, 1, 1, 1},
                              "0   1   2   \r\n100   101   102   \r\n200   201   202   \r\n"
                              "65535   65534   65533   \r\n"},
                    PixelCase{"MaskShorterThanTheSet", {1}, "0   1   2   \r\n"}),
    [](const testing::TestParamInfo<PixelCase> &info) { return info.param.name; });

TEST(PixelExport, EmptySetLeavesAnEmptyFile) {
  CFlimImage empty;
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  WriteBytes(path, "old");
  ASSERT_TRUE(flim::WritePixelExport(path, empty, {}));
  EXPECT_EQ(ReadBytes(path), "");
}

TEST(PixelExport, FailureAnswersFalseWithTheReason) {
  auto set = Square();
  TempFolder folder;
  std::string reason;
  EXPECT_FALSE(flim::WritePixelExport(folder.File("gone/pixels.txt"), *set, {1, 1, 1, 1}, &reason));
  EXPECT_FALSE(reason.empty());
}

// 256 x 257 pixels of 65535: their sum 4311678720 wraps to 16711424.
std::unique_ptr<CFlimImage> WrappingSet() {
  return Load(flim::test::ImageFixture(256, 257, 1, [](int, int) { return std::uint16_t{65535}; }));
}

struct SumCase {
  std::string name;
  std::function<std::unique_ptr<CFlimImage>()> set;
  Mask mask;
  bool wholeSingleCurve;
  Sums sums;
};

class ChannelSumCases : public testing::TestWithParam<SumCase> {};

TEST_P(ChannelSumCases, SumTheCase) {
  const SumCase &c = GetParam();
  auto set = c.set();
  EXPECT_EQ(flim::ChannelSums(*set, c.mask, c.wholeSingleCurve), c.sums);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelSumCases,
    testing::Values(SumCase{"SelectedPixels", Square, {0, 1, 1, 0}, false, {300, 302, 304}},
                    SumCase{"NoneSelected", Square, {0, 0, 0, 0}, false, {0, 0, 0}},
                    SumCase{"SetLargerThanTheSelection", Square, {1, 1}, false, {100, 102, 104}},
                    SumCase{"NoSampleLoaded", Square, {}, false, {0, 0, 0}},
                    SumCase{"OneCurveReferenceIgnoresSelection", OneCurve, {0, 0, 0, 0}, true, {7, 8, 9}},
                    SumCase{"OneCurveReferenceWithoutSample", OneCurve, {}, true, {7, 8, 9}},
                    SumCase{"OneCurveBackgroundPixelZeroSelected", OneCurve, {1, 0, 0, 0}, false, {7, 8, 9}},
                    SumCase{
                        "OneCurveBackgroundPixelZeroNotSelected", OneCurve, {0, 1, 1, 1}, false, {0, 0, 0}},
                    SumCase{"EmptySet", [] { return std::make_unique<CFlimImage>(); }, {1, 1}, true, {}},
                    SumCase{"SumsWrapModulo2To32", WrappingSet, Mask(256 * 257, 1), false, {16711424}}),
    [](const testing::TestParamInfo<SumCase> &info) { return info.param.name; });

struct SumFileCase {
  std::string name;
  std::string typedName;
  int filterIndex;
  std::string writtenName;
  std::string bytes; // appended by one export
};

class ChannelSumFiles : public testing::TestWithParam<SumFileCase> {};

TEST_P(ChannelSumFiles, AppendToTheFileOfTheFilter) {
  const SumFileCase &c = GetParam();
  TempFolder folder;
  const Sums sums{0, 4294967295u, 12};
  std::string written;
  ASSERT_TRUE(flim::WriteChannelSums(folder.File(c.typedName), c.filterIndex, sums, &written));
  ASSERT_TRUE(flim::WriteChannelSums(folder.File(c.typedName), c.filterIndex, sums));
  EXPECT_EQ(written, folder.File(c.writtenName));
  EXPECT_EQ(ReadBytes(folder.File(c.writtenName)), c.bytes + c.bytes);
  EXPECT_EQ(folder.EntryCount(), 1);
}

const std::string ListOfSums = "0\r\n4294967295\r\n12\r\n";
const std::string MatlabSums = "out=[0,4294967295,12];\r\n";

INSTANTIATE_TEST_SUITE_P(Filters, ChannelSumFiles,
                         testing::Values(SumFileCase{"Txt", "sums.txt", 1, "sums.txt", ListOfSums},
                                         SumFileCase{"MFile", "sums", 2, "sums.m", MatlabSums},
                                         SumFileCase{"MFileNameEndingInM", "sums.m", 2, "sums.m.m",
                                                     MatlabSums},
                                         SumFileCase{"Qor", "sums.qor", 3, "sums.qor", ListOfSums},
                                         SumFileCase{"All", "sums", 4, "sums", ListOfSums}),
                         [](const testing::TestParamInfo<SumFileCase> &info) { return info.param.name; });

TEST(ChannelSumFiles, NoChannelsAppendNothingToAListAndAnEmptyVector) {
  TempFolder folder;
  ASSERT_TRUE(flim::WriteChannelSums(folder.File("list"), 1, {}));
  ASSERT_TRUE(flim::WriteChannelSums(folder.File("vector"), 2, {}));
  EXPECT_EQ(ReadBytes(folder.File("list")), "");
  EXPECT_EQ(ReadBytes(folder.File("vector.m")), "out=[];\r\n");
}

TEST(ChannelSumFiles, FailureAnswersFalseWithTheReason) {
  TempFolder folder;
  std::string reason;
  EXPECT_FALSE(flim::WriteChannelSums(folder.File("gone/sums"), 2, {1, 2}, nullptr, &reason));
  EXPECT_FALSE(reason.empty());
}

} // namespace
