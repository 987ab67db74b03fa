/*
 * Checks the two text exports of an image: the selected pixels' curves as lines of counts, and the
 * per-channel sums over a selection. Small builders write a measurement file with chosen counts,
 * load it into a CFlimImage and hand it to parameterised tests, which compare exported bytes or
 * summed vectors with literal expectations. Curve exports replace the target file, while channel
 * sums are appended to it. Counts come in 16-bit and 32-bit form, so the cases sit around 65535,
 * the largest accepted photon sum of 2147483647 and the wrap at 4294967296.
 */
#include "export/PixelExport.h"

#include "data/FlimImage.h"

#include "support/SdtBuilder.h"
#include "support/StatusReason.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::TempFolder;
using flim::test::WriteBytes;
using Sums = std::vector<std::uint32_t>;
using Mask = std::vector<std::uint8_t>;

// A failed load is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the caller still gets a set and runs on with it.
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

// A set of one curve with three channels, for the cases where a single curve stands for a whole
// image.
std::unique_ptr<CFlimImage> OneCurve() {
  return Load(flim::test::CurveFixture({7, 8, 9}));
}

// The number of curves follows from the list: 12 counts with 3 channels make 4 curves. Callers
// must pass a multiple of channels, ordered pixel by pixel with the channels of a pixel side by
// side.
flim::test::SdtFixture Counts32(std::vector<std::uint32_t> counts, int channels) {
  flim::test::SdtFixture fixture;
  fixture.channels = channels;
  fixture.counts32 = std::move(counts);
  return fixture;
}

// 2 x 2 pixels of 3 channels beyond 16 bits; pixel 2's sum is the largest intensity a load accepts.
const std::vector<std::uint32_t> WideCounts{65535,      65536, 0, 70000,  1,       2,
                                            2147483647, 0,     0, 100000, 1000000, 10000000};

std::unique_ptr<CFlimImage> WideSquare() {
  return Load(Counts32(WideCounts, 3));
}

// Channel 0 sums to 6294967298 over all four pixels, which wraps to 2000000002; channel 1 to 135537.
std::unique_ptr<CFlimImage> WideWrappingSet() {
  // Each pixel's own sum stays within 2147483647, for example 2147483646 + 1 for pixel 1, so the
  // load is accepted and the overflow arises only when channel 0 is added up across pixels.
  return Load(Counts32({2147483647, 0, 2147483646, 1, 2000000000, 70000, 5, 65536}, 2));
}

// Two of the three counts lie beyond 65535, so cutting them to 16 bits would turn 70000 into 4464
// and 65536 into 0.
std::unique_ptr<CFlimImage> WideOneCurve() {
  return Load(Counts32({70000, 65536, 1}, 3));
}

struct PixelCase {
  std::string name;
  // One byte per pixel in index order; any non-zero value selects, and pixels past the end of the
  // mask count as unselected.
  Mask mask;
  std::string bytes;
};

class PixelExportCases : public testing::TestWithParam<PixelCase> {};

// The file holds older text before the export, so appending to it or leaving a tail behind would
// show up in the byte comparison, most plainly in the cases that expect an empty file.
TEST_P(PixelExportCases, ReplacesTheFileWithTheSelectedCurves) {
  auto set = Square();
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  WriteBytes(path, "an older export\r\n");
  std::string reason;
  ASSERT_TRUE(flim::test::Written(flim::WritePixelExport(path, *set, GetParam().mask), reason)) << reason;
  EXPECT_EQ(ReadBytes(path), GetParam().bytes);
}

// A selection without pixels and an empty mask both succeed with an empty file. The value 9 in
// OneInTheMiddle selects just as 1 does, and the one-byte mask writes pixel 0 alone out of four.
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

// The same export from every way a file can hold its counts in 32 bits.
struct WideCase {
  std::string name;
  std::vector<std::uint32_t> counts; // three channels a pixel, as stored
  // Stored counts are multiples of this and are divided by it on loading, so 140 stored with an
  // increment of 70 is exported as 2.
  std::uint16_t countIncrement;
  bool zip;
  int countBits; // as the data set holds them
  Mask mask;
  std::string bytes;
};

class WidePixelExport : public testing::TestWithParam<WideCase> {};

// The width is asserted before exporting, because a set held in the other width could produce the
// same text and the row would then pass without covering the path it is meant for.
TEST_P(WidePixelExport, WritesTheTrueCounts) {
  const WideCase &c = GetParam();
  auto fixture = Counts32(c.counts, 3);
  fixture.countIncrement = c.countIncrement;
  fixture.zip = c.zip;
  auto set = Load(fixture);
  ASSERT_EQ(set->countBits(), c.countBits);
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  std::string reason;
  ASSERT_TRUE(flim::test::Written(flim::WritePixelExport(path, *set, c.mask), reason)) << reason;
  EXPECT_EQ(ReadBytes(path), c.bytes);
}

// The product is taken in 32 bits, so the factor must keep the largest count in range: 2147483647
// * 2 = 4294967294 just fits, while a factor of 3 would wrap.
std::vector<std::uint32_t> Times(const std::vector<std::uint32_t> &counts, std::uint32_t factor) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t v : counts)
    out.push_back(v * factor);
  return out;
}

// Three spaces follow each count, the last one in a line included, and CR LF ends the line.
const std::string WideLines = "65535   65536   0   \r\n"
                              "70000   1   2   \r\n"
                              "2147483647   0   0   \r\n"
                              "100000   1000000   10000000   \r\n";
// The counts of Square() written as a 32-bit block.
const std::vector<std::uint32_t> SquareCounts{0, 1, 2, 100, 101, 102, 200, 201, 202, 65535, 65534, 65533};
const std::string SquareLines = "0   1   2   \r\n100   101   102   \r\n200   201   202   \r\n"
                                "65535   65534   65533   \r\n";
const Mask All{1, 1, 1, 1};

// The narrowing cases show that the width depends on the values after division, not on how they
// are stored: 65535 * 70 = 4587450 needs more than 16 bits in the file, yet the set holds 65535 in
// 16. Zipped blocks must end in the same widths and lines as plain ones.
INSTANTIATE_TEST_SUITE_P(
    Blocks, WidePixelExport,
    testing::Values(WideCase{"Plain", WideCounts, 1, false, 32, All, WideLines},
                    WideCase{"Zip", WideCounts, 1, true, 32, All, WideLines},
                    // 4294967294 / 2 is still beyond 16 bits, and its curve's sum fits only once divided
                    WideCase{"DividedByTheIncrement", Times(WideCounts, 2), 2, false, 32, All, WideLines},
                    WideCase{"SomeSelected",
                             WideCounts,
                             1,
                             false,
                             32,
                             {0, 1, 0, 7},
                             "70000   1   2   \r\n100000   1000000   10000000   \r\n"},
                    WideCase{"FittingSixteenBitsNarrowed", SquareCounts, 1, false, 16, All, SquareLines},
                    WideCase{"FittingSixteenBitsOnceDivided", Times(SquareCounts, 70), 70, false, 16, All,
                             SquareLines},
                    WideCase{"FittingSixteenBitsZip", SquareCounts, 1, true, 16, All, SquareLines}),
    [](const testing::TestParamInfo<WideCase> &info) { return info.param.name; });

TEST(WidePixelExport, TenDigitCountsAcrossManyBufferFills) {
  // 128 x 128 pixels of two ten-digit counts: about 450 KiB of lines
  constexpr std::uint32_t pixels = 128 * 128;
  std::vector<std::uint32_t> counts;
  std::string expected;
  for (std::uint32_t p = 0; p < pixels; ++p) {
    counts.insert(counts.end(), {1073741823 - p, 1073741824 + p});
    expected += std::to_string(1073741823 - p) + "   " + std::to_string(1073741824 + p) + "   \r\n";
  }
  auto set = Load(Counts32(counts, 2));
  ASSERT_EQ(set->countBits(), 32);
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  ASSERT_TRUE(flim::WritePixelExport(path, *set, Mask(pixels, 1)));
  EXPECT_EQ(ReadBytes(path), expected);
}

// A curve whose photon sum would pass the range of a 32-bit intensity is refused; the set keeps the
// counts it had, so an export after the refusal still writes those.
struct RefusedCase {
  std::string name;
  std::vector<std::uint32_t> counts; // two channels per curve
  bool zip;
  std::string reason;
};

class RefusedWideBlock : public testing::TestWithParam<RefusedCase> {};

// The refused file is loaded into the set that already holds Square(), not into a fresh one.
// Comparing the later export with SquareLines proves that the failed load did not replace or half
// overwrite the counts.
TEST_P(RefusedWideBlock, LeavesTheEarlierSetToExport) {
  const RefusedCase &c = GetParam();
  auto set = Square();
  auto fixture = Counts32(c.counts, 2);
  fixture.zip = c.zip;
  const std::string refused = flim::test::WriteSdt(fixture, "refused.sdt");
  EXPECT_FALSE(set->LoadSdt(refused.c_str()));
  EXPECT_EQ(set->loadError(), c.reason);
  TempFolder folder;
  const std::string path = folder.File("pixels.txt");
  ASSERT_TRUE(flim::WritePixelExport(path, *set, {1, 1, 1, 1}));
  EXPECT_EQ(ReadBytes(path), SquareLines);
}

// The reason names the first pixel beyond the range with its full sum, 2147483647 + 1 = 2147483648
// in the first row. Zip shows that the same limit holds for counts that have to be unpacked first.
INSTANTIATE_TEST_SUITE_P(
    Sums, RefusedWideBlock,
    testing::Values(RefusedCase{"OneBeyond",
                                {2147483647, 1, 0, 0},
                                false,
                                "photon sum 2147483648 of pixel 0 passes the 32-bit range of an intensity"},
                    // in 32 bits this sum would wrap to 1 and pass unnoticed
                    RefusedCase{"BeyondTwoTo32",
                                {1, 2, 4294967295u, 2},
                                false,
                                "photon sum 4294967297 of pixel 1 passes the 32-bit range of an intensity"},
                    RefusedCase{"Zip",
                                {0, 0, 2147483647, 1},
                                true,
                                "photon sum 2147483648 of pixel 1 passes the 32-bit range of an intensity"}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// A set that was never loaded is no error: the export succeeds and the old content is gone.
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
  // The folder "gone" is not created beforehand, so the target cannot be opened; the test asks for
  // some reason without fixing its wording.
  EXPECT_FALSE(flim::test::Written(flim::WritePixelExport(folder.File("gone/pixels.txt"), *set, {1, 1, 1, 1}),
                                   reason));
  EXPECT_FALSE(reason.empty());
}

// 256 x 257 pixels of 65535: their sum 4311678720 wraps to 16711424.
std::unique_ptr<CFlimImage> WrappingSet() {
  // The extra row is what causes the wrap: 256 x 256 pixels of 65535 would sum to 4294901760,
  // still below 4294967296.
  return Load(flim::test::ImageFixture(256, 257, 1, [](int, int) { return std::uint16_t{65535}; }));
}

struct SumCase {
  std::string name;
  // A builder rather than a finished set, so that files are written and loaded inside the running
  // test, where a failed load is reported against its own case.
  std::function<std::unique_ptr<CFlimImage>()> set;
  Mask mask;
  // When true, a set of one curve is summed whole whatever the mask says; when false, that curve
  // counts as pixel 0 and needs its mask byte.
  bool wholeSingleCurve;
  Sums sums;
};

class ChannelSumCases : public testing::TestWithParam<SumCase> {};

TEST_P(ChannelSumCases, SumTheCase) {
  const SumCase &c = GetParam();
  auto set = c.set();
  EXPECT_EQ(flim::ChannelSums(*set, c.mask, c.wholeSingleCurve), c.sums);
}

// SelectedPixels adds pixels 1 and 2: 100 + 200 = 300, 101 + 201 = 302, 102 + 202 = 304. With
// nothing selected the result still has one zero per channel, while an unloaded set gives an empty
// vector. The mask may be shorter or longer than the set; surplus bytes are ignored, as with
// OneCurve and its four-byte masks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelSumCases,
    testing::Values(
        SumCase{"SelectedPixels", Square, {0, 1, 1, 0}, false, {300, 302, 304}},
        SumCase{"NoneSelected", Square, {0, 0, 0, 0}, false, {0, 0, 0}},
        SumCase{"SetLargerThanTheSelection", Square, {1, 1}, false, {100, 102, 104}},
        SumCase{"NoSampleLoaded", Square, {}, false, {0, 0, 0}},
        SumCase{"OneCurveReferenceIgnoresSelection", OneCurve, {0, 0, 0, 0}, true, {7, 8, 9}},
        SumCase{"OneCurveReferenceWithoutSample", OneCurve, {}, true, {7, 8, 9}},
        SumCase{"OneCurveBackgroundPixelZeroSelected", OneCurve, {1, 0, 0, 0}, false, {7, 8, 9}},
        SumCase{"OneCurveBackgroundPixelZeroNotSelected", OneCurve, {0, 1, 1, 1}, false, {0, 0, 0}},
        SumCase{"EmptySet", [] { return std::make_unique<CFlimImage>(); }, {1, 1}, true, {}},
        SumCase{"SumsWrapModulo2To32", WrappingSet, Mask(256 * 257, 1), false, {16711424}},
        SumCase{"WideCountsInFull", WideSquare, {1, 1, 0, 1}, false, {235535, 1065537, 10000002}},
        SumCase{"WideSumsWrapModulo2To32", WideWrappingSet, {1, 1, 1, 1}, false, {2000000002, 135537}},
        SumCase{"WideOneCurveReference", WideOneCurve, {}, true, {70000, 65536, 1}},
        SumCase{"WideOneCurveBackground", WideOneCurve, {1}, false, {70000, 65536, 1}}),
    [](const testing::TestParamInfo<SumCase> &info) { return info.param.name; });

struct SumFileCase {
  std::string name;
  std::string typedName;
  // Counted from 1 as the rows use it: 2 gives the Matlab form, while 1, 3 and 4 give the list.
  int filterIndex;
  std::string writtenName;
  std::string bytes; // appended by one export
};

class ChannelSumFiles : public testing::TestWithParam<SumFileCase> {};

// Writing twice distinguishes appending from replacing, since the file must then hold the bytes of
// one export two times over. The entry count of 1 shows that no second file appears under the
// typed name when the written name differs from it.
TEST_P(ChannelSumFiles, AppendToTheFileOfTheFilter) {
  const SumFileCase &c = GetParam();
  TempFolder folder;
  // 4294967295 is the largest 32-bit value and would come out as -1 if it were written as signed.
  const Sums sums{0, 4294967295u, 12};
  const flim::VectorForm form = flim::VectorFormOfFilter(c.filterIndex);
  ASSERT_TRUE(flim::WriteChannelSums(folder.File(c.typedName), form, sums));
  ASSERT_TRUE(flim::WriteChannelSums(folder.File(c.typedName), form, sums));
  EXPECT_EQ(flim::VectorExportTarget(folder.File(c.typedName), form).path, folder.File(c.writtenName));
  EXPECT_EQ(ReadBytes(folder.File(c.writtenName)), c.bytes + c.bytes);
  EXPECT_EQ(folder.EntryCount(), 1);
}

const std::string ListOfSums = "0\r\n4294967295\r\n12\r\n";
const std::string MatlabSums = "out=[0,4294967295,12];\r\n";

// The Matlab form adds ".m" even to a name that already ends in it, hence "sums.m.m"; the list
// form keeps the typed name, with or without an extension.
INSTANTIATE_TEST_SUITE_P(Filters, ChannelSumFiles,
                         testing::Values(SumFileCase{"Txt", "sums.txt", 1, "sums.txt", ListOfSums},
                                         SumFileCase{"MFile", "sums", 2, "sums.m", MatlabSums},
                                         SumFileCase{"MFileNameEndingInM", "sums.m", 2, "sums.m.m",
                                                     MatlabSums},
                                         SumFileCase{"Qor", "sums.qor", 3, "sums.qor", ListOfSums},
                                         SumFileCase{"All", "sums", 4, "sums", ListOfSums}),
                         [](const testing::TestParamInfo<SumFileCase> &info) { return info.param.name; });

// The two forms differ on empty input: a list has no lines to write but still creates its file,
// whereas a Matlab vector needs its brackets to remain a valid statement.
TEST(ChannelSumFiles, NoChannelsAppendNothingToAListAndAnEmptyVector) {
  TempFolder folder;
  ASSERT_TRUE(flim::WriteChannelSums(folder.File("list"), flim::VectorForm::List, {}));
  ASSERT_TRUE(flim::WriteChannelSums(folder.File("vector"), flim::VectorForm::Matlab, {}));
  EXPECT_EQ(ReadBytes(folder.File("list")), "");
  EXPECT_EQ(ReadBytes(folder.File("vector.m")), "out=[];\r\n");
}

TEST(ChannelSumFiles, FailureAnswersFalseWithTheReason) {
  TempFolder folder;
  std::string reason;
  EXPECT_FALSE(flim::test::Written(
      flim::WriteChannelSums(folder.File("gone/sums"), flim::VectorForm::Matlab, {1, 2}), reason));
  EXPECT_FALSE(reason.empty());
}

} // namespace
