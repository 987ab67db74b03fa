// Where the system refuses worker processes, flim-batch runs the files itself: the same files, the same
// messages and exit status as one worker gives, and one line that says so.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using flim::test::ProgramRun;
using flim::test::ReadBytes;
using flim::test::TempFolder;

constexpr uid_t kNobody = 65534;
// exit statuses of the child before flim-batch runs, beyond those flim-batch uses
constexpr int kCannotSwitch = 125;
constexpr int kForkAllowed = 124;
constexpr int kCannotReach = 123;

// In the child: an ordinary user (nobody where the tests run as root, whose processes are never
// limited) that may have no process more than it has, with fork tried once to see that the limit binds.
[[noreturn]] void BecomeUnableToFork(const std::vector<char *> &argv, const std::vector<char *> &env,
                                     std::FILE *out, std::FILE *err) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
    ::_exit(kCannotSwitch);
  const rlimit one{1, 1};
  if (::setrlimit(RLIMIT_NPROC, &one) != 0)
    ::_exit(kCannotSwitch);
  if (const pid_t probe = ::fork(); probe >= 0) {
    if (probe == 0)
      ::_exit(0);
    ::_exit(kForkAllowed);
  }
  if (::dup2(fileno(out), 1) < 0 || ::dup2(fileno(err), 2) < 0)
    ::_exit(kCannotSwitch);
  // a build in a private folder (a clone in a fresh temporary folder) is out of the ordinary user's reach
  if (::access(argv[0], X_OK) != 0)
    ::_exit(kCannotReach);
  ::execve(argv[0], argv.data(), env.data());
  ::_exit(127);
}

// This environment but for the leak check of a sanitizer build, which needs a thread of its own, and
// the limit forbids that as it forbids a process.
std::vector<std::string> EnvironmentWithoutLeakCheck() {
  std::vector<std::string> words;
  std::string asan = "ASAN_OPTIONS=";
  for (char **e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with(asan))
      asan = std::string(*e) + ":";
    else
      words.emplace_back(*e);
  }
  words.push_back(asan + "detect_leaks=0");
  return words;
}

ProgramRun RunUnableToFork(const std::vector<std::string> &arguments) {
  std::vector<std::string> words{flim::test::BatchProgram()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::vector<char *> argv = flim::test::Argv(words);
  std::vector<std::string> environment = EnvironmentWithoutLeakCheck();
  const std::vector<char *> env = flim::test::Argv(environment);
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  ProgramRun run;
  const pid_t child = ::fork();
  if (child == 0)
    BecomeUnableToFork(argv, env, out, err);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.out = flim::test::StreamText(out);
  run.err = flim::test::StreamText(err);
  return run;
}

// Four samples and, second of them, a file too short to be one.
std::vector<std::string> Samples() {
  std::vector<std::string> paths;
  for (int seed : {3, -1, 5, 8, 13}) {
    const auto fixture = flim::test::ImageFixture(
        5, 3, 4, [seed](int p, int c) { return static_cast<std::uint16_t>((seed * 17 + p * 5 + c) % 40); });
    const std::string name = "f" + std::to_string(paths.size()) + ".sdt";
    paths.push_back(seed < 0 ? flim::test::WriteFile({'S', 'D'}, name) : flim::test::WriteSdt(fixture, name));
  }
  return paths;
}

std::vector<std::string> PixelsRun(const std::vector<std::string> &samples,
                                   const std::vector<std::string> &jobs, const TempFolder &out) {
  std::vector<std::string> words{"pixels", "--select", "all"};
  words.insert(words.end(), jobs.begin(), jobs.end());
  words.insert(words.end(), samples.begin(), samples.end());
  words.insert(words.end(), {"-o", out.File("{name}.txt")});
  return words;
}

struct JobsRow {
  std::string name;
  std::vector<std::string> jobs;
};

class ForkRefused : public ::testing::TestWithParam<JobsRow> {};

TEST_P(ForkRefused, EveryFileIsWrittenHereAsByOneWorkerAndThatIsSaidOnce) {
  const std::vector<std::string> samples = Samples();
  TempFolder alone;
  TempFolder here;
  std::filesystem::permissions(here.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
  const ProgramRun reference = flim::test::RunBatch(PixelsRun(samples, {"-j", "1"}, alone));
  const ProgramRun run = RunUnableToFork(PixelsRun(samples, GetParam().jobs, here));
  if (run.exitCode == kCannotSwitch)
    GTEST_SKIP() << "cannot run flim-batch as an ordinary user with a limit on its processes here";
  if (run.exitCode == kForkAllowed)
    GTEST_SKIP() << "a limit of one process does not stop fork here";
  if (run.exitCode == kCannotReach)
    GTEST_SKIP() << "the ordinary user cannot reach flim-batch where it was built (a private folder)";

  ASSERT_EQ(reference.exitCode, 1) << reference.err;
  EXPECT_EQ(run.exitCode, reference.exitCode);
  EXPECT_EQ(run.err, "flim-batch: cannot start a worker process (" + std::string(std::strerror(EAGAIN)) +
                         "); running the rest here\n" + reference.err);
  EXPECT_EQ(run.out, reference.out);
  EXPECT_EQ(here.EntryCount(), 4);
  EXPECT_EQ(alone.EntryCount(), 4);
  for (const char *name : {"f0.txt", "f2.txt", "f3.txt", "f4.txt"}) {
    ASSERT_TRUE(std::filesystem::exists(alone.File(name))) << name;
    EXPECT_EQ(ReadBytes(here.File(name)), ReadBytes(alone.File(name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ForkRefused,
                         ::testing::Values(JobsRow{"FourAtOnce", {"-j", "4"}},
                                           JobsRow{"OneAtATime", {"-j", "1"}}, JobsRow{"AsManyAsCores", {}}),
                         [](const auto &info) { return info.param.name; });

} // namespace
