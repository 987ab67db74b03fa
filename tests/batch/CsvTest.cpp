// --format csv read back as a table reader would: header names, the time column and every value.
#include "batch/BatchRun.h"
#include "data/FlimImage.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using flim::test::SdtFixture;

// The file as read back: the names of its first line, then one row of numbers for each channel,
// with the time in front.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
};

// An empty cell between two separators is kept, but one after a last separator is not: "a,,b"
// gives three cells and "a," only one. An empty line gives none.
std::vector<std::string> Split(const std::string &line, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, separator);)
    cells.push_back(cell);
  return cells;
}

// Every line ends in CR LF; every cell below the header is a number taken whole.
Table ReadCsv(const std::string &text) {
  Table table;
  std::size_t start = 0;
  // start moves past each line end, so after the loop it marks the first character that no CR LF
  // closes. It equals the size of the text only if the last line is closed too.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::vector<std::string> cells = Split(text.substr(start, end - start), ',');
    if (table.header.empty() && table.rows.empty()) {
      table.header = cells;
      continue;
    }
    std::vector<double> row;
    for (const std::string &cell : cells) {
      char *stop = nullptr;
      row.push_back(std::strtod(cell.c_str(), &stop));
      // strtod stops at the first character it cannot use, so a cell such as "1.5x" leaves stop
      // before the end. An empty cell would leave it at the end and has to be ruled out
      // separately. EXPECT is used because ASSERT cannot stand in a function that returns a value.
      EXPECT_TRUE(!cell.empty() && *stop == '\0') << "not a number: \"" << cell << "\"";
    }
    table.rows.push_back(row);
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return table;
}

// Each inner list is the curve of one pixel, in index order. The channel count is taken from the
// first, so there must be at least one curve and all need the same length. timeRange is in seconds
// for the whole curve: 1.5e-9 over 3 channels gives 0.5 ns each.
SdtFixture Curves(const std::vector<std::vector<std::uint16_t>> &curves, float timeRange = 1.5e-9f) {
  SdtFixture fixture;
  fixture.channels = static_cast<int>(curves.front().size());
  fixture.timeRange = timeRange;
  for (const auto &curve : curves)
    fixture.counts.insert(fixture.counts.end(), curve.begin(), curve.end());
  return fixture;
}

// 2 x 2 pixels, 3 channels of 0.5 ns.
SdtFixture TwoByTwo() {
  // The pixels sum to 10, 20, 65539 and 40, so portion:0.5 picks pixel 2 alone. 65535 is the
  // largest count 16 bits can hold.
  return Curves({{10, 0, 0}, {5, 15, 0}, {4, 0, 65535}, {40, 0, 0}});
}

// One run of the program and the table it must write. An empty set means that the command takes
// the sample alone.
struct CsvCase {
  std::string name;
  std::vector<std::string> command; // command and options; the files and -o are added
  SdtFixture sample;
  std::optional<SdtFixture> set; // REF or BG; its channels set the time column
  std::vector<std::string> header;
  std::vector<std::vector<double>> columns; // after the time column
};

// Rows print as their names in failure reports.
void PrintTo(const CsvCase &row, std::ostream *out) {
  *out << row.name;
}

class CsvReadBack : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvReadBack, GivesTheHeaderTimesAndValues) {
  const CsvCase &row = GetParam();
  flim::test::TempFolder folder;
  std::vector<std::string> arguments = row.command;
  arguments.push_back(flim::test::WriteSdt(row.sample, "sample.sdt"));
  if (row.set)
    arguments.push_back(flim::test::WriteSdt(*row.set, "set.sdt"));
  // Has to be read before the options are added below, or it would be the name of the output file.
  const std::string timed = arguments.back(); // the set whose channels the table lists
  const std::string out = folder.File("out.csv");
  arguments.insert(arguments.end(), {"--format", "csv", "-o", out});
  const auto run = flim::test::RunBatch(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const bool selects = std::find(row.command.begin(), row.command.end(), "--select") != row.command.end();
  // Leaving out --select is no error: the run succeeds but says so on the standard error.
  EXPECT_EQ(run.err, selects ? "" : flim::test::NothingSelected);

  CFlimImage timing;
  ASSERT_TRUE(timing.LoadSdt(timed.c_str()));
  const Table table = ReadCsv(flim::test::ReadBytes(out));
  std::vector<std::string> header{"time_ns"};
  header.insert(header.end(), row.header.begin(), row.header.end());
  EXPECT_EQ(table.header, header);
  // An ASSERT, as the loop below looks up each expected column by row number and at() throws past
  // its end.
  ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(timing.channelCount()));
  for (std::size_t j = 0; j < table.rows.size(); ++j) {
    // Times start at 0 and grow by one channel width. They are compared for exact equality, so the
    // file must carry enough digits to give back the same double.
    std::vector<double> expected{static_cast<double>(j) * timing.channelWidth()};
    for (const auto &column : row.columns)
      expected.push_back(column.at(j));
    EXPECT_EQ(table.rows[j], expected) << "channel " << j;
  }
}

// The sums are worked out by hand. RefSumsOverTheSelection adds pixels 0 and 3: 1 + 65535 = 65536,
// past the range of 16 bits. A single curve is written whole by ref, but bg counts it as pixel 0,
// so selecting pixel 1 leaves zeros. SumTakesOffTheLevels adds pixels 0 and 1 to 15, 15, 0 and
// takes off 2.5 + 1: 11.5, 11.5, and 0 in place of -3.5. The list pixels:2,1 comes out as 1, 2,
// with index 1 headed x1_y0.
INSTANTIATE_TEST_SUITE_P(
    Batch, CsvReadBack,
    testing::Values(
        CsvCase{"OneChannelOnePixel", {"pixels", "--select", "all"}, Curves({{7}}), {}, {"x0_y0"}, {{7}}},
        CsvCase{"PixelsInIndexOrderHeadedByColumnAndRow",
                {"pixels", "--select", "pixels:2,1"},
                TwoByTwo(),
                {},
                {"x1_y0", "x0_y1"},
                {{5, 15, 0}, {4, 0, 65535}}},
        CsvCase{"NothingSelectedLeavesTheTimeColumn", {"pixels"}, TwoByTwo(), {}, {}, {}},
        CsvCase{"PortionPicksThePixelsAboveIt",
                {"pixels", "--select", "portion:0.5"},
                TwoByTwo(),
                {},
                {"x0_y1"},
                {{4, 0, 65535}}},
        CsvCase{"RefSumsOverTheSelection",
                {"ref", "--select", "pixels:0,3"},
                TwoByTwo(),
                Curves({{1, 2, 3, 4}, {9, 9, 9, 9}, {9, 9, 9, 9}, {65535, 0, 1, 2}}, 2e-9f),
                {"sum"},
                {{65536, 2, 4, 6}}},
        CsvCase{"RefOfOneCurveIgnoresTheSelection",
                {"ref"},
                TwoByTwo(),
                Curves({{3, 1, 4, 1, 5}}, 1e-9f),
                {"sum"},
                {{3, 1, 4, 1, 5}}},
        CsvCase{"BgOfOneCurveFollowsTheSelection",
                {"bg", "--select", "pixels:1"},
                TwoByTwo(),
                Curves({{3, 1, 4}}),
                {"sum"},
                {{0, 0, 0}}},
        CsvCase{"SumTakesOffTheLevelsAndWritesNoNegatives",
                {"sum", "--select", "pixels:0,1", "--bg", "2.5", "--bg", "1"},
                TwoByTwo(),
                {},
                {"sum"},
                {{11.5, 11.5, 0}}},
        CsvCase{"SumOfOneChannel",
                {"sum", "--select", "all"},
                Curves({{7}, {8}, {9}, {65535}}),
                {},
                {"sum"},
                {{65559}}}),
    [](const testing::TestParamInfo<CsvCase> &info) { return info.param.name; });

} // namespace
