// Each message starts with the name the program was called by: sdt-info is flim-batch's info command
// under a name of its own, and says sdt-info.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Starts programs with arguments that must fail and checks that the standard error begins with the
// name of the program called. Each row gives a program, its arguments and the expected start; the
// test fills in the path of a missing file, finds the program and compares. A messageStart of
// "FILE" stands for that path followed by ": cannot open", and an empty one checks the name and
// colon alone.
struct NameRow {
  std::string name;
  std::string program; // in the tools folder, or flim-batch itself
  std::vector<std::string> arguments;
  std::string messageStart;
};

void PrintTo(const NameRow &row, std::ostream *out) {
  *out << row.name;
}

class ProgramName : public testing::TestWithParam<NameRow> {};

TEST_P(ProgramName, StartsEveryMessage) {
  const NameRow &row = GetParam();
  const std::string missing = flim::test::TestDir() + "/missing.sdt";
  std::vector<std::string> arguments = row.arguments;
  // The words are changed in a copy, since the row is shared and const.
  for (std::string &word : arguments)
    if (word == "MISSING")
      word = missing;
  const std::string program = row.program == "flim-batch" ? flim::test::BatchProgram()
                                                          : std::string(FLIM_TOOLS_DIR) + "/" + row.program;
  const auto run = flim::test::RunProgram(program, arguments);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.err.starts_with(row.messageStart == "FILE" ? row.program + ": " + missing + ": cannot open"
                                                             : row.program + ": " + row.messageStart))
      << run.err;
}

// The rows pair up: the same failure is asked of sdt-info and of flim-batch info.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramName,
    testing::Values(NameRow{"SdtInfoOnAMissingFile", "sdt-info", {"MISSING"}, "FILE"},
                    NameRow{"FlimBatchInfoOnAMissingFile", "flim-batch", {"info", "MISSING"}, "FILE"},
                    NameRow{"SdtInfoWithABadBlock", "sdt-info", {"--block", "x", "MISSING"}, ""},
                    NameRow{"FlimBatchWithABadBlock", "flim-batch", {"info", "--block", "x", "MISSING"}, ""}),
    [](const auto &info) { return info.param.name; });

} // namespace
