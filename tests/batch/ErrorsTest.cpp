// What flim-batch answers to arguments it cannot use (exit 2) and to inputs it cannot read or outputs it
// must not write (exit 1): the message on the standard error, and nothing written.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using flim::test::NothingSelected;
using flim::test::SdtFixture;

// Counts start at 1, so no pixel of these images is empty. Side and channel count vary on their
// own, which lets a case differ from the sample in just one of them.
SdtFixture Image(int side, int channels) {
  return flim::test::ImageFixture(side, side, channels,
                                  [](int p, int c) { return static_cast<std::uint16_t>(1 + p + c); });
}

// Placeholders in the arguments and the expected text: @SAMPLE (2 x 2, 3 channels), @OTHER (3 x 3,
// 3 channels), @FEW (2 x 2, 2 channels), @CURVE (one curve of 3 channels), @BROKEN (a header cut
// short), @MISSING (no such file), @OUT (a file in an empty folder), @NODIR (a file in a missing folder).
struct ErrorCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits.
  std::string name;
  // Passed in this order after the program's name, once the placeholders are replaced.
  std::vector<std::string> arguments;
  int exitCode;
  std::string message; // the whole standard error
};

// Rows print as their names in failure reports.
void PrintTo(const ErrorCase &row, std::ostream *out) {
  *out << row.name;
}

// Gives each case its own set of input files and an empty output folder, and turns placeholders
// into the real paths. The paths are known only when the test runs, while the table of cases is
// built before that.
class Refusal : public testing::TestWithParam<ErrorCase> {
protected:
  void SetUp() override {
    // All files are written for every case, whether it uses them or not. Compared with @SAMPLE,
    // @OTHER differs only in image size and @FEW only in channels, so each leads to one particular
    // refusal. @MISSING, @OUT and @NODIR are names only: nothing is created for them, and the
    // folder "none" must stay absent for the cases about a missing output folder.
    files_ = {{"@SAMPLE", flim::test::WriteSdt(Image(2, 3), "sample.sdt")},
              {"@OTHER", flim::test::WriteSdt(Image(3, 3), "other.sdt")},
              {"@FEW", flim::test::WriteSdt(Image(2, 2), "few.sdt")},
              {"@CURVE", flim::test::WriteSdt(flim::test::CurveFixture({1, 2, 3}), "curve.sdt")},
              {"@BROKEN", flim::test::WriteFile({'S', 'D', 'T'}, "broken.sdt")},
              {"@MISSING", flim::test::TestDir() + "/missing.sdt"},
              {"@OUT", out_.File("out")},
              {"@NODIR", out_.File("none/out")}};
  }
  // Takes the text by value and changes its own copy, so the shared table of cases stays as it is.
  // A text without placeholders comes back unchanged.
  std::string Expand(std::string text) const {
    for (const auto &[word, path] : files_) {
      // Each search starts again from the beginning, which replaces repeated words as well, as in
      // a message that names @SAMPLE twice. It ends only because no path contains the word it
      // stands for. A new placeholder must also not begin with an existing one, or the shorter
      // word would be replaced inside it.
      for (std::size_t at; (at = text.find(word)) != std::string::npos;)
        text.replace(at, word.size(), path);
    }
    return text;
  }

  // Must stay empty until the program runs, as the test counts its entries afterwards. Input files
  // therefore go elsewhere.
  flim::test::TempFolder out_;
  std::vector<std::pair<std::string, std::string>> files_;
};

// Beside status and message, it checks that a refused run leaves no trace: nothing on the standard
// output, no new file, and the sample unchanged.
TEST_P(Refusal, ExitsWithItsStatusAndMessageAndWritesNothing) {
  const ErrorCase &row = GetParam();
  std::vector<std::string> arguments;
  for (const std::string &argument : row.arguments)
    arguments.push_back(Expand(argument));
  // Read before the run, because one case names the sample as its own output and the bytes have to
  // be compared afterwards.
  const std::string sampleBytes = flim::test::ReadBytes(Expand("@SAMPLE"));
  const auto run = flim::test::RunBatch(arguments);
  // A program that did not start or was ended by a signal gives -1 here, which no case expects.
  EXPECT_EQ(run.exitCode, row.exitCode);
  // The whole text is compared, so an extra warning fails the case as much as a wrong message.
  // Messages name files by the path given in the arguments, hence the same replacement on both
  // sides.
  EXPECT_EQ(run.err, Expand(row.message));
  EXPECT_EQ(run.out, "");
  // Counts whatever is in the folder, so a partly written file under another name or a newly made
  // "none" folder is noticed too.
  EXPECT_EQ(out_.EntryCount(), 0);
  EXPECT_EQ(flim::test::ReadBytes(Expand("@SAMPLE")), sampleBytes);
}

// Builds the two lines of a usage error. With a command the hint names it: Usage("save needs -o
// OUT", "save") ends in "Try 'flim-batch save --help'."; without one it is "Try 'flim-batch
// --help'.".
std::string Usage(const std::string &message, const std::string &command = "") {
  return "flim-batch: " + message + "\nTry 'flim-batch " + (command.empty() ? "" : command + " ") +
         "--help'.\n";
}

// Exit 2 is for what the arguments alone show to be wrong. No row expects the notice about a
// missing selection, although many give no --select, so these checks must come before it.
// ScatterAndReference has no -o either and still expects the message about the two options, which
// fixes the order of those checks. Numbers take a point and not a comma, so "0,7" is refused, and
// counts start at 1, so 0 is refused for -j and --block. UnknownSelection also covers the form
// with an equals sign.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, Refusal,
    testing::Values(
        ErrorCase{"NoCommand", {}, 2, Usage("no command given")},
        ErrorCase{"UnknownCommand", {"export", "@SAMPLE"}, 2, Usage("unknown command \"export\"")},
        ErrorCase{"NoOutput", {"save", "@SAMPLE"}, 2, Usage("save needs -o OUT", "save")},
        ErrorCase{"NoSample", {"save", "-o", "@OUT"}, 2, Usage("save needs at least one SAMPLE", "save")},
        ErrorCase{"RefWithoutItsSet",
                  {"ref", "@SAMPLE", "-o", "@OUT"},
                  2,
                  Usage("ref needs a SAMPLE and a set file", "ref")},
        ErrorCase{"SeveralSamplesWithoutName",
                  {"pixels", "@SAMPLE", "@OTHER", "-o", "@OUT"},
                  2,
                  Usage("with several SAMPLE files -o needs {name}, so that each gets a file of its own",
                        "pixels")},
        ErrorCase{"PortionNotANumber",
                  {"save", "@SAMPLE", "--select", "portion:0,7", "-o", "@OUT"},
                  2,
                  Usage("--select portion: \"0,7\" is not a number", "save")},
        ErrorCase{
            "PixelListWithAGap",
            {"save", "@SAMPLE", "--select", "pixels:1,,2", "-o", "@OUT"},
            2,
            Usage("--select pixels: \"1,,2\" is not a list of pixel indexes (such as 12,13,40)", "save")},
        ErrorCase{
            "UnknownSelection",
            {"save", "@SAMPLE", "--select=half", "-o", "@OUT"},
            2,
            Usage("--select takes all, portion:P, pixels:I,J,..., region:FILE or phasor:G,S,R; not \"half\"",
                  "save")},
        ErrorCase{"UnknownMode",
                  {"save", "@SAMPLE", "--mode", "max", "-o", "@OUT"},
                  2,
                  Usage("--mode takes sum, peak or max-counts, not \"max\"", "save")},
        ErrorCase{"MatlabWhereTheWindowHasNone",
                  {"pixels", "@SAMPLE", "--matlab", "-o", "@OUT"},
                  2,
                  Usage("--matlab does not apply to pixels", "pixels")},
        ErrorCase{"CsvOfTheSaveFile",
                  {"save", "@SAMPLE", "--format", "csv", "-o", "@OUT"},
                  2,
                  Usage("--format csv does not apply to save", "save")},
        ErrorCase{"CsvAndMatlab",
                  {"sum", "@SAMPLE", "--format", "csv", "--matlab", "-o", "@OUT"},
                  2,
                  Usage("--format csv and --matlab exclude each other", "sum")},
        ErrorCase{"NoFilesAtOnce",
                  {"pixels", "@SAMPLE", "-j", "0", "-o", "@OUT"},
                  2,
                  Usage("-j takes a number of files at once from 1 to 4096, not \"0\"", "pixels")},
        ErrorCase{"BlockZero",
                  {"pixels", "@SAMPLE", "--block", "0", "-o", "@OUT"},
                  2,
                  Usage("--block takes a block number from 1, not \"0\"", "pixels")},
        ErrorCase{"LifetimeWithoutReference",
                  {"save", "@SAMPLE", "--lifetime", "2.5", "-o", "@OUT"},
                  2,
                  Usage("--lifetime goes with --reference", "save")},
        ErrorCase{"ScatterAndReference",
                  {"save", "@SAMPLE", "--scatter", "@CURVE", "--reference", "@CURVE"},
                  2,
                  Usage("--scatter and --reference exclude each other", "save")},
        ErrorCase{"LevelNotANumber",
                  {"sum", "@SAMPLE", "--bg", "low", "-o", "@OUT"},
                  2,
                  Usage("--bg takes a level in counts, not \"low\"", "sum")},
        ErrorCase{"OptionOfAnotherCommand",
                  {"pixels", "@SAMPLE", "--bg", "3", "-o", "@OUT"},
                  2,
                  Usage("--bg does not apply to pixels", "pixels")},
        ErrorCase{"UnknownOption",
                  {"pixels", "@SAMPLE", "--quiet", "-o", "@OUT"},
                  2,
                  Usage("unknown option --quiet", "pixels")},
        ErrorCase{"OptionWithoutValue", {"pixels", "@SAMPLE", "-o"}, 2, Usage("-o needs a value", "pixels")},
        ErrorCase{"SelectionOfTheIntensityMap",
                  {"intensity", "@SAMPLE", "--select", "all", "-o", "@OUT"},
                  2,
                  Usage("--select does not apply to intensity", "intensity")},
        ErrorCase{"IntensityWithoutOutput",
                  {"intensity", "@SAMPLE"},
                  2,
                  Usage("intensity needs -o OUT", "intensity")}),
    [](const testing::TestParamInfo<ErrorCase> &info) { return info.param.name; });

// Exit 1 is for what shows only once files are used. The notice about the selection comes first
// where a selecting command has no --select, except in MissingReference: the set of ref is refused
// before the notice is due. intensity takes no selection and so never gives it. In
// PixelOutsideTheImage index 3 is the last of 2 x 2 pixels, so only 4 is named. A single curve
// does not pass as a background for a 2 x 2 image. A missing or unreadable lifetime is reported
// for the sample with exit 1, unlike a bad --bg level, which is a usage error.
INSTANTIATE_TEST_SUITE_P(
    FileFailures, Refusal,
    testing::Values(
        ErrorCase{"MissingSample",
                  {"pixels", "@MISSING", "-o", "@OUT"},
                  1,
                  NothingSelected +
                      "flim-batch: @MISSING: cannot open the file (No such file or directory)\n"},
        ErrorCase{"BrokenSample",
                  {"save", "@BROKEN", "-o", "@OUT"},
                  1,
                  NothingSelected + "flim-batch: @BROKEN: file is shorter than the 42-byte file header\n"},
        ErrorCase{"MissingReference",
                  {"ref", "@SAMPLE", "@MISSING", "-o", "@OUT"},
                  1,
                  "flim-batch: @MISSING: cannot open the file (No such file or directory)\n"},
        ErrorCase{"PixelOutsideTheImage",
                  {"pixels", "@SAMPLE", "--select", "pixels:3,4", "-o", "@OUT"},
                  1,
                  "flim-batch: @SAMPLE: pixel 4 is outside the image of 4 pixels\n"},
        ErrorCase{"MissingOutputFolder",
                  {"pixels", "@SAMPLE", "-o", "@NODIR"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: cannot write @NODIR: No such file or directory\n"},
        ErrorCase{"IntensityToAMissingFolder",
                  {"intensity", "@SAMPLE", "-o", "@NODIR"},
                  1,
                  "flim-batch: @SAMPLE: cannot write @NODIR: No such file or directory\n"},
        ErrorCase{"OutputIsTheSample",
                  {"pixels", "@SAMPLE", "-o", "@SAMPLE"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: the output @SAMPLE is an input file, and inputs "
                                    "are never overwritten\n"},
        ErrorCase{"BackgroundOfAnotherSize",
                  {"save", "@SAMPLE", "--background", "@OTHER", "-o", "@OUT"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: Image dimentions must agree!!!\n"},
        ErrorCase{"BackgroundOfOneCurve",
                  {"save", "@SAMPLE", "--background", "@CURVE", "-o", "@OUT"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: Image dimentions must agree!!!\n"},
        ErrorCase{"ScatterOfOtherChannels",
                  {"save", "@SAMPLE", "--scatter", "@FEW", "-o", "@OUT"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: Number of cannels must agree!!!\n"},
        ErrorCase{"ReferenceWithoutLifetime",
                  {"save", "@SAMPLE", "--reference", "@CURVE", "-o", "@OUT"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: You must enter correct reference life time!!!\n"},
        ErrorCase{"LifetimeNotANumber",
                  {"save", "@SAMPLE", "--reference", "@CURVE", "--lifetime", "two", "-o", "@OUT"},
                  1,
                  NothingSelected + "flim-batch: @SAMPLE: You must enter correct reference life time!!!\n"}),
    [](const testing::TestParamInfo<ErrorCase> &info) { return info.param.name; });

} // namespace
