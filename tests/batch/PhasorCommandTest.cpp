// flim-batch phasor and the selection by phasor: the files of the core's writers for the same options,
// a lifetime-gated selection that picks exactly the pixels of one lifetime, and every refusal.
#include "batch/BatchRun.h"
#include "data/FlimImage.h"
#include "fixtures/SyntheticDecays.h"
#include "lifetime/PhasorFiles.h"
#include "support/LifetimeFixtures.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"
#include "workbench/Lifetimes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::RunBatch;
using flim::test::TempFolder;

using flim::test::LifetimeSide;
// Runs the phasor command and the phasor selection on a generated sample of two lifetimes and its
// scatter set. Files writes both inputs and gives each test an empty output folder. The results
// are checked against a second route to the same answer: the library's own writers for the phasor
// files, and an explicit pixel list for the circle. A table of bad command lines then checks the
// exit code, the message and that the output folder stays empty.
constexpr int Side = LifetimeSide;

// The two sets are written outside the folder out, which is why a test can count its entries to
// see whether the program wrote anything.
struct Files {
  std::string sample = flim::test::WriteSdt(flim::test::TwoLifetimes(), "cells.sdt");
  std::string scatter = flim::test::WriteSdt(flim::test::ScatterOfTwoLifetimes(), "irf.sdt");
  TempFolder out;
};

// Joins the pixel indexes with commas as "pixels:" expects them: 0, 1 and 2 would give "0,1,2".
// The empty list marks the first index, which gets no comma before it.
std::string LeftHalf() {
  std::string list;
  for (const std::size_t p : flim::test::FastHalf())
    list += (list.empty() ? "" : ",") + std::to_string(p);
  return list;
}

TEST(PhasorCommand, WritesTheCoresCsvAndTiffForTheSameOptions) {
  Files files;
  CFlimImage sample;
  CFlimImage scatter;
  ASSERT_TRUE(sample.LoadSdt(files.sample.c_str()));
  ASSERT_TRUE(scatter.LoadSdt(files.scatter.c_str()));
  // These options must say the same as the command line below: harmonic 2, the frequency from the
  // file, bin 1. A change on one side needs the same change on the other.
  flim::PhasorOptions options;
  options.harmonic = 2;
  options.frequency = flim::FrequencySource::File;
  options.bin = 1;
  // The set is passed by pointer, so scatter has to live until the analysis is done.
  const flim::CalibrationSet calibration{flim::CalibrationKind::Scatter, &scatter, files.scatter, 0};
  // The sample's path goes in as well because the CSV names it in its first line; it must be the
  // same text the command line gets, or the bytes differ.
  const auto analysis = flim::AnalyseLifetimes(sample, files.sample, options, calibration);
  ASSERT_TRUE(analysis) << analysis.error();
  ASSERT_TRUE(flim::WritePhasorCsv(files.out.File("core.csv"), analysis->facts, analysis->maps));
  ASSERT_TRUE(flim::WritePhasorTiff(files.out.File("core.tiff"), analysis->facts, analysis->maps));
  for (const std::string format : {"csv", "tiff"}) {
    const auto run =
        RunBatch({"phasor", files.sample, "--scatter", files.scatter, "--harmonic", "2", "--frequency",
                  "file", "--bin", "1", "--format", format, "-o", files.out.File("batch." + format)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(files.out.File("batch." + format)), ReadBytes(files.out.File("core." + format)))
        << format;
  }
  // Equal bytes show only that both routes agree, so the header text is pinned here too. Position
  // 0 means the file line comes first, and the leading line break in the last search makes the
  // column names start a line.
  const std::string csv = ReadBytes(files.out.File("batch.csv"));
  EXPECT_EQ(csv.find("# file: " + files.sample + "\r\n"), 0u);
  EXPECT_NE(csv.find("# calibration: scatter\r\n"), std::string::npos);
  EXPECT_NE(csv.find("\r\nx,y,photons,g,s,tau_phase_ns,tau_modulation_ns,mean_arrival_ns\r\n"),
            std::string::npos);
}

// The 1 ns pixels lie at the 1 ns point of the semicircle once calibrated; a circle there selects them.
TEST(PhasorSelection, ALifetimeGatedSelectionPicksThePixelsOfThatLifetime) {
  Files files;
  const double omega = 2 * std::numbers::pi * 0.08; // 80 MHz, one period per window
  // The point of a single lifetime is G = 1 / (1 + wt²), S = wt / (1 + wt²). With omega about
  // 0.5027 per ns and 1 ns, wt² is about 0.2527, so the circle's centre is near 0.7983, 0.4013,
  // with radius 0.05.
  const double wt = omega * 1.0;
  const std::string circle =
      "phasor:" + std::to_string(1 / (1 + wt * wt)) + "," + std::to_string(wt / (1 + wt * wt)) + ",0.05";
  const auto gated = RunBatch({"pixels", files.sample, "--select", circle, "--scatter", files.scatter, "-o",
                               files.out.File("gated.txt")});
  ASSERT_EQ(gated.exitCode, 0) << gated.err;
  ASSERT_EQ(
      RunBatch({"pixels", files.sample, "--select", "pixels:" + LeftHalf(), "-o", files.out.File("list.txt")})
          .exitCode,
      0);
  // The circle must give the same bytes as the listed half, so one pixel too many or too few
  // fails.
  EXPECT_EQ(ReadBytes(files.out.File("gated.txt")), ReadBytes(files.out.File("list.txt")));

  // bright pixels of that lifetime: a save of the gate within the brightest
  const auto save = RunBatch({"save", files.sample, "--select", "all", "--within", circle, "--scatter",
                              files.scatter, "-o", files.out.File("gated.qor")});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  std::istringstream lines(ReadBytes(files.out.File("gated.qor")));
  std::string line;
  // The empty body is meant: the loop only steps forward, and line is left holding the sixth line.
  for (int i = 0; i < 6 && std::getline(lines, line); ++i) {
  }
  // --select all takes every pixel and --within keeps those in the circle, which is half the
  // image. getline drops the line feed but leaves the carriage return.
  EXPECT_EQ(line, std::to_string(Side * Side / 2) + "\r") << "the count of selected pixels";
}

// One refused command line. says need only occur somewhere in the standard error, so a row pins
// the telling words and not the full message.
struct RefusalRow {
  const char *name;
  std::vector<std::string> arguments; // @S the sample, @I the scatter set, @O an output
  int exitCode;
  std::string says;
};

class PhasorRefusal : public testing::TestWithParam<RefusalRow> {};

TEST_P(PhasorRefusal, SaysWhyAndWritesNothing) {
  const RefusalRow &row = GetParam();
  Files files;
  // Stands for @W: a set of 64 channels that does not fit the sample, whose refusal must mention
  // the 64.
  const std::string wrongChannels = flim::test::WriteSdt(
      flim::test::ImageFixture(2, 2, 64, [](int, int) { return std::uint16_t{5}; }), "short.sdt");
  std::vector<std::string> arguments;
  // Only a word that is a placeholder as a whole is replaced; options and numbers pass through as
  // they are.
  for (const std::string &word : row.arguments)
    arguments.push_back(word == "@S"   ? files.sample
                        : word == "@I" ? files.scatter
                        : word == "@W" ? wrongChannels
                        : word == "@O" ? files.out.File("out")
                                       : word);
  const auto run = RunBatch(arguments);
  EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
  EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  EXPECT_EQ(files.out.EntryCount(), 0);
}

// Exit code 2 belongs to rows whose arguments are wrong in themselves, 1 to the two rows that fail
// on what the files hold. NoLaserRateInTheFile therefore gives the scatter set as the sample. Each
// name becomes a test name, so it must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhasorRefusal,
    testing::Values(
        RefusalRow{"ReferenceWithoutLifetime",
                   {"phasor", "@S", "--reference", "@I", "-o", "@O"},
                   2,
                   "needs --lifetime"},
        RefusalRow{"LifetimeNotANumber",
                   {"phasor", "@S", "--reference", "@I", "--lifetime", "2.1ns", "-o", "@O"},
                   2,
                   "not \"2.1ns\""},
        RefusalRow{"NegativeLifetime",
                   {"phasor", "@S", "--reference", "@I", "--lifetime", "-1", "-o", "@O"},
                   2,
                   "negative"},
        RefusalRow{"HarmonicZero", {"phasor", "@S", "--harmonic", "0", "-o", "@O"}, 2, "--harmonic"},
        RefusalRow{"FrequencyZero", {"phasor", "@S", "--frequency", "0", "-o", "@O"}, 2, "--frequency"},
        RefusalRow{"FrequencyWord", {"phasor", "@S", "--frequency", "laser", "-o", "@O"}, 2, "--frequency"},
        RefusalRow{
            "CircleWithoutRadius", {"pixels", "@S", "--select", "phasor:0.5,0.3", "-o", "@O"}, 2, "G,S,R"},
        RefusalRow{
            "NegativeRadius", {"pixels", "@S", "--within", "phasor:0.5,0.3,-1", "-o", "@O"}, 2, "negative"},
        RefusalRow{"ScatterWithoutPhasorSelection",
                   {"pixels", "@S", "--select", "all", "--scatter", "@I", "-o", "@O"},
                   2,
                   "phasor selection"},
        RefusalRow{"ScatterOfOtherChannels", {"phasor", "@S", "--scatter", "@W", "-o", "@O"}, 1, "64"},
        RefusalRow{"NoLaserRateInTheFile", {"phasor", "@I", "--frequency", "file", "-o", "@O"}, 1, "rate"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PhasorCommand, TheHelpShowsEveryOption) {
  const auto run = RunBatch({"phasor", "--help"});
  // The format entry includes its choices, so the help must list both csv and tiff.
  for (const char *option : {"--harmonic", "--frequency", "--bin", "--min-photons", "--scatter",
                             "--reference", "--lifetime", "--format csv|tiff", "--block"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  EXPECT_NE(RunBatch({"save", "--help"}).out.find("phasor:G,S,R"), std::string::npos);
}

} // namespace
