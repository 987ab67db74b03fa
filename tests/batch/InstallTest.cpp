// The installed programs, run from a fresh prefix: what `cmake --install` puts there must work on its
// own, away from the build folder.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The cmake that configured this build, from its cache.
std::string CmakeOfThisBuild() {
  std::ifstream cache(flim::test::BuildDir() + "/CMakeCache.txt");
  // The key takes in the type and the equals sign, so cutting off its length leaves the bare
  // value: CMAKE_COMMAND:INTERNAL=/usr/bin/cmake gives /usr/bin/cmake.
  const std::string key = "CMAKE_COMMAND:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(key))
      return line.substr(key.size());
  }
  // Reached when the cache cannot be opened, since getline then fails at once, or when it has no
  // such entry.
  return "cmake";
}

// Installs once for the whole suite. GoogleTest makes a new fixture object for each test, so the
// prefix and the result of the install are static to be shared.
class Installed : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The prefix comes first because the install command below takes its path.
    prefix_ = new flim::test::TempFolder;
    install_ = new flim::test::ProgramRun(flim::test::RunProgram(
        CmakeOfThisBuild(), {"--install", flim::test::BuildDir(), "--prefix", prefix_->path().string()}));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  // A failed install is only recorded during suite setup. Asserting it here stops each test before
  // its body and shows the output of cmake.
  void SetUp() override { ASSERT_EQ(install_->exitCode, 0) << install_->out << install_->err; }
  static std::string Bin(const std::string &program) { return (prefix_->path() / "bin" / program).string(); }

  static flim::test::TempFolder *prefix_;
  static flim::test::ProgramRun *install_;
};

flim::test::TempFolder *Installed::prefix_ = nullptr;
flim::test::ProgramRun *Installed::install_ = nullptr;

TEST_F(Installed, PutsTheProgramsDesktopEntryAndIconUnderThePrefix) {
  for (const char *program : {"flim-batch", "sdt-info"})
    EXPECT_TRUE(fs::exists(Bin(program))) << program;
  // the window comes with its desktop entry and icon when this build has it
  const bool window = fs::exists(flim::test::BuildDir() + "/src/flim-workbench");
  // Equality checks both directions: a window that was built must be installed, and one that was
  // not built must not appear.
  EXPECT_EQ(fs::exists(Bin("flim-workbench")), window);
  const fs::path share = prefix_->path() / "share";
  if (window) {
    const std::string entry = flim::test::ReadBytes((share / "applications/flim-workbench.desktop").string());
    // The line breaks on both sides demand the whole line, so a build path before the program name
    // or an argument after it would fail.
    EXPECT_NE(entry.find("\nExec=flim-workbench\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=flim-workbench\n"), std::string::npos) << entry;
    const std::string icon =
        flim::test::ReadBytes((share / "icons/hicolor/scalable/apps/flim-workbench.svg").string());
    EXPECT_NE(icon.find("<svg"), std::string::npos);
  }
}

TEST_F(Installed, BatchAnswersHelp) {
  const auto run = flim::test::RunProgram(Bin("flim-batch"), {"--help"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("Usage: flim-batch COMMAND")) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(Installed, BatchAndSdtInfoDescribeAFixture) {
  const auto fixture =
      flim::test::ImageFixture(4, 4, 8, [](int p, int c) { return static_cast<std::uint16_t>(p + c); });
  const std::string file = flim::test::WriteSdt(fixture, "installed.sdt");
  const auto info = flim::test::RunProgram(Bin("flim-batch"), {"info", file});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // The fixture's 4 x 4 pixels make 16. The closing line break keeps a longer number such as 160
  // from passing.
  EXPECT_NE(info.out.find("pixelCount: 16\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("channelCount: 8\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("block 1: "), std::string::npos) << info.out;
  const auto sdtInfo = flim::test::RunProgram(Bin("sdt-info"), {file});
  EXPECT_EQ(sdtInfo.exitCode, 0) << sdtInfo.err;
  // The two programs must print the same text for one file, so a change to either description has
  // to reach both.
  EXPECT_EQ(sdtInfo.out, info.out);
}

} // namespace
