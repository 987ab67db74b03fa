// flim-batch sum with one --select portion:P, whose trace is gathered while the counts are read once:
// the file of the window's "Select" at P, "ExportSumPix" and "Save to file" on the held set, to the byte,
// for portions at and between the ends, both modes, curves after the last row, 32-bit counts, and sums
// too large for a double to hold every partial sum exactly.
#include "batch/BatchRun.h"
#include "data/FlimImage.h"
#include "export/Csv.h"
#include "fixtures/SdtWriter.h"
#include "support/TempFolder.h"
#include "trace/SumTrace.h"
#include "view/Selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct SumCase {
  std::string name;
  std::function<flim::SdtContent()> content;
  std::vector<std::string> options;
};

void PrintTo(const SumCase &row, std::ostream *out) {
  *out << row.name;
}

// Curves whose sums and peaks spread over three decades, in no order, some of them empty.
flim::SdtContent Spread(int curves, int channels) {
  flim::SdtContent content;
  content.channels = channels;
  for (int p = 0; p < curves; ++p) {
    const int peak = p % 11 == 4 ? 0 : 1 + (p * 7919) % 1000;
    for (int c = 0; c < channels; ++c)
      content.counts.push_back(static_cast<std::uint16_t>(peak * (channels - c) / channels + (p + c) % 3));
  }
  return content;
}

// Curves brighter and brighter, over several steps of the read: pixels near the threshold are gathered
// while the brightest so far is still far below the last.
flim::SdtContent BrightestLast() {
  flim::SdtContent content;
  content.channels = 24;
  const int curves = 128 * 128;
  for (int p = 0; p < curves; ++p)
    for (int c = 0; c < content.channels; ++c)
      content.counts.push_back(static_cast<std::uint16_t>((1 + p / 16) * (24 - c) / 24 + (p * 31 + c) % 7));
  return content;
}

// More than 2^53 photons in all: the window's sum of doubles rounds.
flim::SdtContent Huge() {
  flim::SdtContent content;
  content.channels = 1;
  for (int p = 0; p < 2049 * 2049; ++p)
    content.counts32.push_back(0x7FFFFFFFu - static_cast<std::uint32_t>(p % 1000));
  return content;
}

// The table of "Select" at portion, "ExportSumPix" and "Save to file" on the set held whole, its sums in
// their shortest exact form.
std::string WindowsTrace(const std::string &sample, double portion, flim::IntensityMode mode,
                         const std::string &out) {
  CFlimImage set;
  if (!set.LoadSdt(sample.c_str()))
    return "not loaded: " + set.loadError();
  set.ComputeIntensity(mode);
  std::vector<std::uint8_t> mask;
  std::int32_t count = 0;
  const flim::Selection selection{mask, count};
  flim::ClearSelection(selection, set);
  flim::SelectAbove(selection, set, flim::SelectThreshold(set.maxIntensity(), portion));
  std::vector<double> trace(static_cast<std::size_t>(set.channelCount()), 0.0);
  flim::SumSelection(set, mask, trace);
  const std::vector<double> values = flim::ValuesToSave(trace);
  if (!flim::WriteSumsCsv(out, set.channelWidth(), values))
    return "not written";
  return flim::test::ReadBytes(out);
}

class PortionSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(PortionSum, WritesTheWindowsTraceOfSelect) {
  flim::test::TempFolder folder;
  const std::string sample = folder.File("sample.sdt");
  ASSERT_TRUE(flim::WriteSdtFile(GetParam().content(), sample));
  const bool peak = !GetParam().options.empty();
  for (const double portion : {0.0, 1e-9, 0.031, 0.5, 0.7771, 0.999, 1.0}) {
    SCOPED_TRACE("portion " + std::to_string(portion));
    const std::string out = folder.File("batch.csv");
    std::filesystem::remove(out);
    std::vector<std::string> arguments{"sum",      sample, "--select", "portion:" + std::to_string(portion),
                                       "--format", "csv",  "-o",       out};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const flim::test::ProgramRun run = flim::test::RunBatch(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(flim::test::ReadBytes(out),
              WindowsTrace(sample, std::stod(std::to_string(portion)),
                           peak ? flim::IntensityMode::Peak : flim::IntensityMode::Sum,
                           folder.File("window.csv")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, PortionSum,
    ::testing::Values(SumCase{"PhotonSums", [] { return Spread(60 * 60, 24); }, {}},
                      SumCase{"PeakCounts", [] { return Spread(60 * 60, 24); }, {"--mode", "peak"}},
                      SumCase{"BrightestLast", BrightestLast, {}},
                      SumCase{"BrightestLastByPeak", BrightestLast, {"--mode", "peak"}},
                      SumCase{"CurvesAfterTheLastRow", [] { return Spread(30 * 30 + 17, 8); }, {}},
                      SumCase{"ThirtyTwoBitCounts",
                              [] {
                                flim::SdtContent content = Spread(40 * 40, 12);
                                content.counts32.assign(content.counts.begin(), content.counts.end());
                                for (std::uint32_t &count : content.counts32)
                                  count *= 90001;
                                return content;
                              },
                              {}},
                      SumCase{"MoreBrightCurvesOfOneBandThan32BitsHold",
                              [] {
                                flim::SdtContent content;
                                content.channels = 2;
                                content.counts.assign(2 * 300 * 300, 65535);
                                return content;
                              },
                              {}},
                      SumCase{"MorePhotonsThanADoubleHoldsExactly", Huge, {}}),
    [](const ::testing::TestParamInfo<SumCase> &info) { return info.param.name; });

} // namespace
