// A run of several workers interrupted while files are being written: by a signal to the whole run, to
// flim-batch alone, or by the death of one worker or of flim-batch itself. Nothing half-written may stay:
// no temporary file of the run is left, every output is whole or absent, no worker finishes a file after
// the run was stopped, and the temporary-looking files of others are left alone.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using flim::test::ReadBytes;
using flim::test::TempFolder;

constexpr int kSamples = 8;
const std::string kForeign = ".flimsomeone00"; // a temporary file of another run, maybe on another host

// One sample of 128 x 128 pixels whose export takes a while, under eight names.
const std::vector<std::string> &Samples() {
  static const std::vector<std::string> paths = [] {
    const std::string sample = flim::test::WriteSdt(
        flim::test::ImageFixture(
            128, 128, 256, [](int p, int c) { return static_cast<std::uint16_t>((p * 7 + c * 13) % 251); }),
        "sample.sdt");
    std::vector<std::string> names;
    for (int i = 0; i < kSamples; ++i) {
      names.push_back(flim::test::TestDir() + "/s" + std::to_string(i) + ".sdt");
      fs::create_symlink(sample, names.back());
    }
    return names;
  }();
  return paths;
}

std::vector<std::string> Arguments(const TempFolder &out) {
  std::vector<std::string> words{"pixels", "--select", "all", "-j", "4"};
  words.insert(words.end(), Samples().begin(), Samples().end());
  words.insert(words.end(), {"-o", out.File("{name}.txt")});
  return words;
}

// flim-batch in a process group of its own, with the stop signals as a fresh program has them.
pid_t Start(const std::vector<std::string> &arguments, std::FILE *err) {
  std::vector<std::string> words{flim::test::BatchProgram()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::vector<char *> argv = flim::test::Argv(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

std::set<std::string> Names(const TempFolder &out, bool temporary) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(out.path())) {
    const std::string name = entry.path().filename().string();
    if (name != kForeign && name.starts_with(".flim") == temporary)
      names.insert(name);
  }
  return names;
}

// The processes whose parent is pid.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; list >> child;)
    children.push_back(child);
  return children;
}

// A worker that holds a temporary file of the run open.
std::optional<pid_t> WriterOf(pid_t parent, const TempFolder &out) {
  for (const pid_t worker : Children(parent)) {
    std::error_code ignored;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(worker) + "/fd", ignored)) {
      const std::string file = fs::read_symlink(fd.path(), ignored).string();
      if (file.starts_with(out.path().string() + "/.flim"))
        return worker;
    }
  }
  return std::nullopt;
}

// Stops the whole run while some worker is writing a file; false when the run ended first.
bool FreezeWhileWriting(pid_t run, const TempFolder &out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Names(out, true).empty()) {
      ::kill(-run, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(20)); // every process of the group stopped
      if (WriterOf(run, out))
        return true;
      ::kill(-run, SIGCONT);
    }
    if (::waitpid(run, nullptr, WNOHANG) == run)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

enum class Target { Group, Parent, Worker };

struct InterruptRow {
  std::string name;
  int signal;
  Target target;
  int exitCode;   // -1: killed by the signal
  bool continues; // the others go on to the end
};

void PrintTo(const InterruptRow &row, std::ostream *out) {
  *out << row.name;
}

class Interrupted : public testing::TestWithParam<InterruptRow> {
protected:
  // Workers whose parent dies become the test's children, so that the test can wait for their end.
  void SetUp() override { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST_P(Interrupted, LeavesEveryOutputWholeOrAbsentAndNoTemporaryFile) {
  const InterruptRow &row = GetParam();
  const std::string self = std::to_string(::getpid());
  if (!fs::exists("/proc/" + self + "/task/" + self + "/children"))
    GTEST_SKIP() << "the system does not list a process's children, which the test needs to find a worker";
  TempFolder reference;
  ASSERT_EQ(flim::test::RunBatch({"pixels", Samples()[0], "--select", "all", "-o", reference.File("one.txt")})
                .exitCode,
            0);
  const std::string whole = ReadBytes(reference.File("one.txt"));
  TempFolder out;
  flim::test::WriteBytes(out.File(kForeign), "not ours");
  std::FILE *err = std::tmpfile();
  const pid_t run = Start(Arguments(out), err);
  ASSERT_GT(run, 0);
  ASSERT_TRUE(FreezeWhileWriting(run, out)) << "the run ended before a file was being written";
  const std::set<std::string> finished = Names(out, false);
  const std::optional<pid_t> writer = WriterOf(run, out);
  ::kill(row.target == Target::Group ? -run : row.target == Target::Parent ? run : *writer, row.signal);
  // flim-batch alone goes on first, so that its workers get no moment of their own before it stops them
  const bool aloneFirst = row.target == Target::Parent && row.signal != SIGKILL;
  ::kill(aloneFirst ? run : -run, SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(run, &status, 0), run);
  ::kill(-run, SIGCONT);
  while (::waitpid(-1, nullptr, 0) > 0) { // workers left without their parent
  }
  const std::string messages = flim::test::StreamText(err);

  if (row.exitCode < 0) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << messages;
  } else {
    EXPECT_TRUE(WIFEXITED(status)) << messages;
    EXPECT_EQ(WEXITSTATUS(status), row.exitCode) << messages;
  }
  EXPECT_EQ(Names(out, true), std::set<std::string>{}) << "no temporary file is left";
  EXPECT_EQ(ReadBytes(out.File(kForeign)), "not ours");
  const std::set<std::string> outputs = Names(out, false);
  if (row.continues) {
    EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kSamples - 1)) << messages;
    EXPECT_NE(messages.find(": its worker was stopped by a signal: Killed\n"), std::string::npos) << messages;
  } else {
    EXPECT_EQ(outputs, finished) << "nothing is finished after the stop";
  }
  for (const std::string &name : outputs)
    EXPECT_TRUE(ReadBytes(out.File(name)) == whole) << name << " is not whole";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Interrupted,
    testing::Values(InterruptRow{"InterruptToTheRun", SIGINT, Target::Group, 130, false},
                    InterruptRow{"TerminateToTheRun", SIGTERM, Target::Group, 143, false},
                    InterruptRow{"HangupToTheRun", SIGHUP, Target::Group, 129, false},
                    InterruptRow{"InterruptToFlimBatchAlone", SIGINT, Target::Parent, 130, false},
                    InterruptRow{"TerminateToFlimBatchAlone", SIGTERM, Target::Parent, 143, false},
                    InterruptRow{"KillOfFlimBatch", SIGKILL, Target::Parent, -1, false},
                    InterruptRow{"KillOfAWorker", SIGKILL, Target::Worker, 1, true}),
    [](const auto &info) { return info.param.name; });

} // namespace
