// ZIP blocks that inflate to far more than their files: sdt-info tells all about one without holding
// it, and a run of several workers gives each its share of the memory, running a file that needs more
// on its own at the end, or refusing one that needs more than the machine has.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using flim::test::ReadBytes;
using flim::test::TempFolder;

constexpr int kNoNamespace = 125; // the child could not give flim-batch a machine of its own

std::string Zeros(std::uint32_t bytes, const std::string &name) {
  flim::test::SdtFixture f;
  f.channels = 256;
  f.zeroBytes = bytes;
  return flim::test::WriteSdt(f, name);
}

struct Measured {
  int exitCode = -1;
  long peakKiB = 0; // the largest resident size of the program or any of its workers
  std::string out;
  std::string err;
};

// The program run to its end; setUp runs in the child before it starts (false: exit kNoNamespace).
Measured RunMeasured(const std::string &program, const std::vector<std::string> &arguments,
                     bool (*setUp)() = nullptr) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::vector<char *> argv = flim::test::Argv(words);
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  const pid_t child = ::fork();
  if (child == 0) {
    if ((setUp != nullptr && !setUp()) || ::dup2(fileno(out), 1) < 0 || ::dup2(fileno(err), 2) < 0)
      ::_exit(kNoNamespace);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Measured run;
  int status = 0;
  rusage usage{};
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.peakKiB = usage.ru_maxrss;
  run.out = flim::test::StreamText(out);
  run.err = flim::test::StreamText(err);
  return run;
}

TEST(ZipBombInfo, TellsTheSumsOfABlockOfAQuarterGigabyteInAFewMiB) {
  const std::string bomb = Zeros(256u << 20, "bomb.sdt");
  const std::string small = Zeros(1u << 20, "small.sdt");
  const std::string sdtInfo = std::string(FLIM_TOOLS_DIR) + "/sdt-info";
  const Measured baseline = RunMeasured(sdtInfo, {small});
  const Measured info = RunMeasured(sdtInfo, {bomb});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_TRUE(info.out.starts_with("pixelCount: 524288\n")) << info.out;
  EXPECT_NE(info.out.find("\ncountSum: 0\nmaxCount: 0\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(", sum 0, peak 0\n"), std::string::npos) << info.out;
  const long fileKiB = static_cast<long>(std::filesystem::file_size(bomb) / 1024);
  EXPECT_LE(info.peakKiB, baseline.peakKiB + fileKiB + 8 * 1024)
      << "sdt-info took " << info.peakKiB << " KiB for a file of " << fileKiB << " KiB";
}

// Whether text has a line that starts with head and ends with tail.
bool HasLine(const std::string &text, const std::string &head, const std::string &tail) {
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const std::size_t end = text.find('\n', at);
    if (end != std::string::npos && end - at >= head.size() + tail.size() &&
        text.compare(end - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

// A machine whose memory flim-batch sees as 656 MiB available, 400 MiB after its margin: the mounts
// and the figure are this child's own.
bool SmallMachine() {
  const std::string fake = flim::test::TestDir() + "/meminfo";
  flim::test::WriteBytes(fake, "MemTotal:        1048576 kB\nMemFree:          671744 kB\n"
                               "MemAvailable:     671744 kB\n");
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(fake.c_str(), "/proc/meminfo", nullptr, MS_BIND, nullptr) == 0;
}

TEST(ZipBombRun, EachWorkerTakesItsShareAndALargerFileRunsAloneAtTheEnd) {
  // 160 MiB of counts is more than a third of the 400 MiB and less than all of it; 512 MiB is more
  const std::vector<std::string> shared{Zeros(160u << 20, "a.sdt"), Zeros(160u << 20, "b.sdt"),
                                        Zeros(160u << 20, "c.sdt")};
  const std::string small = Zeros(1u << 20, "d.sdt");
  const std::string tooLarge = Zeros(512u << 20, "e.sdt");
  TempFolder out;
  std::vector<std::string> arguments{"intensity", "-j", "3"};
  arguments.insert(arguments.end(), shared.begin(), shared.end());
  arguments.insert(arguments.end(), {small, tooLarge, "-o", out.File("{name}.tif")});
  const Measured run = RunMeasured(flim::test::BatchProgram(), arguments, SmallMachine);
  if (run.exitCode == kNoNamespace)
    GTEST_SKIP() << "cannot give flim-batch a file system view of its own here";

  EXPECT_EQ(run.exitCode, 1) << run.err;
  for (const std::string &sample : shared)
    EXPECT_TRUE(HasLine(run.err, "flim-batch: " + sample + ": data block 1 needs ",
                        " MiB of memory, more than its share of 133.3 MiB beside the other files loaded at "
                        "once; it runs again on its own once the others are done"))
        << run.err;
  EXPECT_TRUE(HasLine(run.err, "flim-batch: " + tooLarge + ": data block 1 needs ",
                      " MiB of memory, only 400.0 MiB are available"))
      << run.err;
  EXPECT_NE(run.err.find("flim-batch: 1 of 5 files failed\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(small), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out.File("e.tif")));
  for (const char *name : {"a", "b", "c", "d"}) {
    TempFolder alone;
    const auto single = flim::test::RunBatch(
        {"intensity", flim::test::TestDir() + "/" + name + ".sdt", "-o", alone.File("x.tif")});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(ReadBytes(out.File(std::string(name) + ".tif")), ReadBytes(alone.File("x.tif"))) << name;
  }
}

} // namespace
