// sdt-info's report reads the counts of a file once in pieces and holds none of them: its figures must
// be those of the data set a load makes, block after block, for every kind of block; and an archive
// that names another size than its block is refused from its header alone.
#include "data/ByteSource.h"
#include "data/DataSetReport.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;

SdtFixture Image(int width, int height, int channels, int seed) {
  return flim::test::ImageFixture(width, height, channels, [seed](int p, int c) {
    return static_cast<std::uint16_t>((seed * 131 + p * 17 + c * 7) % 97);
  });
}

SdtFixture Wide(std::uint32_t peak, int pixels, int channels) {
  SdtFixture f;
  f.channels = channels;
  for (int i = 0; i < pixels * channels; ++i)
    f.counts32.push_back(static_cast<std::uint32_t>(i * 7919u % peak));
  return f;
}

struct ReportRow {
  std::string name;
  SdtFixture file;
  int block = 1;
};

void PrintTo(const ReportRow &row, std::ostream *out) {
  *out << row.name;
}

SdtFixture With(SdtFixture f, void (*change)(SdtFixture &)) {
  change(f);
  return f;
}

// What the report must say: the data set of a load of the chosen block, and every block's line with
// the totals of a load of that block, or the reason a load of another block is refused.
flim::FileReport Expected(const std::string &path, int chosen) {
  flim::FileReport expected;
  std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(path.c_str(), nullptr, false);
  for (int number = 1; number <= std::max<int>(chosen, static_cast<int>(blocks.size())); ++number) {
    CFlimImage set;
    flim::SdtLoadOptions options;
    options.block = number;
    const bool loaded = set.LoadSdt(path.c_str(), options);
    if (loaded)
      flim::TakeTotals(blocks, set);
    else if (number != chosen && number <= static_cast<int>(blocks.size()))
      blocks[static_cast<std::size_t>(number - 1)].refusal = set.loadError();
    if (number != chosen)
      continue;
    expected.refusal = set.loadError();
    set.ComputeIntensity(flim::IntensityMode::Sum);
    expected.dataSet = loaded ? flim::DataSetReport(set) : "";
  }
  expected.blocks = flim::BlockReport(blocks);
  return expected;
}

class FileReportRows : public testing::TestWithParam<ReportRow> {};

TEST_P(FileReportRows, SaysWhatALoadOfEachBlockGives) {
  const std::string path = flim::test::WriteSdt(GetParam().file, GetParam().name + ".sdt");
  const flim::FileReport expected = Expected(path, GetParam().block);
  const flim::FileReport report = flim::ReportFile(path, GetParam().block);
  EXPECT_EQ(report.refusal, expected.refusal);
  EXPECT_EQ(report.dataSet, expected.dataSet);
  EXPECT_EQ(report.blocks, expected.blocks);
  EXPECT_NE(report.blocks.find(", sum "), std::string::npos) << report.blocks;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileReportRows,
    testing::Values(
        ReportRow{"Plain16", Image(7, 7, 33, 1)},
        ReportRow{"Zip16", With(Image(9, 9, 40, 2), [](SdtFixture &f) { f.zip = true; })},
        ReportRow{"CountsAfterTheLastCurve",
                  With(Image(3, 3, 8, 3), [](SdtFixture &f) { f.counts.resize(f.counts.size() + 5, 9); })},
        ReportRow{"OddLengthAndIncrement", With(Image(4, 4, 9, 4),
                                                [](SdtFixture &f) {
                                                  f.oddLength = true;
                                                  f.countIncrement = 3;
                                                })},
        ReportRow{"ZipWithIncrement", With(Image(5, 5, 16, 5),
                                           [](SdtFixture &f) {
                                             f.zip = true;
                                             f.countIncrement = 2;
                                           })},
        ReportRow{"Wide32", Wide(3000000, 9, 50)},
        ReportRow{"Wide32Zipped", With(Wide(200000, 16, 20), [](SdtFixture &f) { f.zip = true; })},
        ReportRow{"NarrowIn32", Wide(60000, 4, 12)},
        ReportRow{"SecondOfThree", With(Image(4, 4, 6, 6), [](SdtFixture &f) { f.blocks = 3; }), 2},
        ReportRow{"ThirdOfThreeZipped",
                  With(Image(4, 4, 6, 7),
                       [](SdtFixture &f) {
                         f.blocks = 3;
                         f.zip = true;
                       }),
                  3},
        ReportRow{"NoBlockFour", With(Image(2, 2, 3, 8), [](SdtFixture &f) { f.blocks = 3; }), 4}),
    [](const auto &info) { return info.param.name; });

// Three pixels of 2^31 photons: a load refuses the block, and so does the report, whose block line
// still holds the totals of the counts it read.
TEST(FileReport, ACurveBeyondAnIntensityIsRefusedAsALoadRefusesIt) {
  SdtFixture f;
  f.channels = 2;
  f.counts32.assign(6, 0x40000000u);
  const std::string path = flim::test::WriteSdt(f, "beyond.sdt");
  CFlimImage set;
  ASSERT_FALSE(set.LoadSdt(path.c_str()));
  const flim::FileReport report = flim::ReportFile(path, 1);
  EXPECT_EQ(report.refusal, set.loadError());
  EXPECT_EQ(report.dataSet, "");
  EXPECT_NE(report.blocks.find(", sum 6442450944, peak 1073741824\n"), std::string::npos) << report.blocks;
}

// A ZIP entry that names 1 KiB for a block of 4 GiB: refused by the listing, and by a load before the
// claimed size is asked of any budget.
TEST(ZipEntry, ASizeOtherThanTheBlocksIsRefusedFromTheHeaderAlone) {
  SdtFixture f;
  f.channels = 256;
  f.zeroBytes = 0xFFFFFC00u;
  flim::test::SdtPlacement where;
  std::vector<std::uint8_t> bytes = flim::test::SdtBytes(f, &where);
  constexpr std::size_t kEntrySize = 22; // uncompressed size in the local header
  flim::test::Put32(bytes, static_cast<std::size_t>(where.dataOffset) + kEntrySize, 1024);
  const std::string reason = "ZIP archive holds 1024 bytes, the block length is 4294966272";
  flim::MemorySource source(bytes.data(), bytes.size());
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(source, nullptr);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].refusal, reason);
  flim::SdtLoadOptions options;
  options.memoryAvailable = 1 << 20;
  CFlimImage set;
  EXPECT_FALSE(set.LoadSdt(source, options));
  EXPECT_EQ(set.loadError(), reason);
}

} // namespace
