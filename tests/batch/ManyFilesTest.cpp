// Many samples in one call: a file of its own for each, the others going on past a broken one, several
// at once, and a progress line only where a person watches.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>

#include <optional>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using flim::test::ReadBytes;
using flim::test::RunBatch;
using flim::test::TempFolder;

// Runs the batch program on small generated samples and checks its exit code, its standard error
// and the files it writes. Sample and FiveWithOneBroken make the inputs, Arguments joins them into
// a command line, and RunBatch hands back the exit code and the messages; the output folder is
// then read back. TerminalStderr takes the place of RunBatch where the program must find itself on
// a terminal. The counts depend on the seed, so samples of different seeds hold different data.
std::string Sample(int seed, const std::string &name) {
  const auto fixture = flim::test::ImageFixture(
      4, 4, 6, [seed](int p, int c) { return static_cast<std::uint16_t>((seed * 31 + p * 7 + c * 3) % 50); });
  return flim::test::WriteSdt(fixture, name);
}

// Five samples, the third one unreadable.
std::vector<std::string> FiveWithOneBroken() {
  // The broken sample has four bytes, too few for the 42-byte header, and stands in the middle so
  // that good files come both before and after it.
  std::vector<std::string> samples;
  for (int i = 0; i < 5; ++i)
    samples.push_back(i == 2 ? flim::test::WriteFile({'S', 'D', 'T', 0}, "s2.sdt")
                             : Sample(i, "s" + std::to_string(i) + ".sdt"));
  return samples;
}

// head is taken by value, so it can grow in place and be returned. The samples end up between the
// two groups of options.
std::vector<std::string> Arguments(std::vector<std::string> head, const std::vector<std::string> &samples,
                                   std::vector<std::string> tail) {
  head.insert(head.end(), samples.begin(), samples.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(ManyFiles, OneBrokenFileIsReportedAndTheOthersAreWrittenAsAloneEach) {
  TempFolder out;
  const auto samples = FiveWithOneBroken();
  const auto run = RunBatch(
      Arguments({"save", "--select", "portion:0.5", "-j", "2"}, samples, {"-o", out.File("{name}.qor")}));
  // One failure among five is enough for exit code 1. The messages are compared whole, so a
  // progress line or a second report of the same file would fail here too.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "flim-batch: " + samples[2] + ": file is shorter than the 42-byte file header\n" +
                         "flim-batch: 1 of 5 files failed\n");
  EXPECT_EQ(out.EntryCount(), 4);
  EXPECT_FALSE(std::filesystem::exists(out.File("s2.qor")));
  TempFolder alone;
  // Index 2 is left out because it has no output. one.qor is written anew in each round, so it has
  // to be compared before the next run replaces it.
  for (int i : {0, 1, 3, 4}) {
    const auto single =
        RunBatch({"save", samples[i], "--select", "portion:0.5", "-o", alone.File("one.qor")});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(ReadBytes(out.File("s" + std::to_string(i) + ".qor")), ReadBytes(alone.File("one.qor")));
  }
}

TEST(ManyFiles, EveryCountOfFilesAtOnceWritesTheSameFiles) {
  std::vector<std::string> samples;
  for (int i = 0; i < 6; ++i)
    samples.push_back(Sample(i, "m" + std::to_string(i) + ".data.sdt"));
  TempFolder one;
  TempFolder many;
  // One job at a time here against eight below, which is more than the six samples there are.
  const auto first = RunBatch(
      Arguments({"pixels", "--select", "all", "-j", "1"}, samples, {"-o", one.File("{name}-px.txt")}));
  const auto second = RunBatch(
      Arguments({"pixels", "--select", "all", "-j", "8"}, samples, {"-o", many.File("{name}-px.txt")}));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(first.err + second.err, "") << "no progress line when the standard error is not a terminal";
  for (int i = 0; i < 6; ++i) {
    // {name} drops the folder and the last extension only
    const std::string name = "m" + std::to_string(i) + ".data-px.txt";
    ASSERT_TRUE(std::filesystem::exists(one.File(name))) << name;
    EXPECT_EQ(ReadBytes(one.File(name)), ReadBytes(many.File(name)));
  }
}

TEST(ManyFiles, TwoSamplesOfOneNameWouldShareAFileAndNothingRuns) {
  TempFolder out;
  const std::string first = Sample(1, "same.sdt");
  // The folder must exist before the copy. Both paths reduce to the name "same", so {name}.txt
  // gives same.txt twice.
  std::filesystem::create_directory(out.File("other"));
  const std::string second = out.File("other/same.sdt");
  std::filesystem::copy_file(first, second);
  const auto run = RunBatch({"pixels", first, second, "-o", out.File("{name}.txt")});
  // A clash refuses the command line as a whole with 2, unlike the 1 of a run in which single
  // files fail.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "flim-batch: " + first + " and " + second + " would both write " + out.File("same.txt") + "\n");
  EXPECT_FALSE(std::filesystem::exists(out.File("same.txt")));
}

TEST(ManyFiles, AnOutputNamedAsAnotherInputLeavesThatInputAlone) {
  TempFolder folder;
  const std::string a = folder.File("a.sdt");
  const std::string b = folder.File("b.txt"); // an input with another extension than .sdt
  std::filesystem::copy_file(Sample(1, "a.sdt"), a);
  std::filesystem::copy_file(Sample(2, "b.sdt"), b);
  // {name}.txt turns a.sdt into a.txt, but b.txt into b.txt, which is the input itself. Its bytes
  // are kept before the run to compare with afterwards.
  const std::string bBytes = ReadBytes(b);
  const auto run = RunBatch({"pixels", a, b, "-o", folder.File("{name}.txt")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            flim::test::NothingSelected + "flim-batch: " + b + ": the output " + b +
                " is an input file, and inputs are never overwritten\nflim-batch: 1 of 2 files failed\n");
  EXPECT_EQ(ReadBytes(b), bBytes);
  EXPECT_TRUE(std::filesystem::exists(folder.File("a.txt")));
}

// The standard error of a run on a pseudo terminal, as a person at a terminal sees it; none where no
// pseudo terminal can be opened (a build root without /dev/pts).
std::optional<std::string> TerminalStderr(const std::vector<std::string> &arguments) {
  int terminal = -1;
  // The child gets the pseudo terminal as its standard input, output and error, so the text read
  // back holds both output streams.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0)
    return std::nullopt;
  if (child == 0) {
    std::vector<std::string> words{flim::test::BatchProgram()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, so words must stay unchanged until execv, which also
    // needs the closing null pointer.
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit ends the child without running the exit handlers or
    // flushing the buffers it inherited from the test.
    _exit(127);
  }
  std::string text;
  char buffer[1024];
  pollfd wait{terminal, POLLIN, 0};
  // Each wait lasts at most 30 seconds, so a silent program cannot hold the test here for ever.
  while (poll(&wait, 1, 30000) > 0) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    // On Linux a read fails, rather than returning 0, once the child's side is closed, so both
    // count as the end.
    if (n <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Closing first hangs up the terminal, which by default ends a child still running after a
  // timeout; waitpid then collects it.
  close(terminal);
  waitpid(child, nullptr, 0);
  return text;
}

TEST(ManyFiles, OnATerminalAProgressLineCountsTheFilesDone) {
  TempFolder out;
  const auto samples = FiveWithOneBroken();
  const std::optional<std::string> run =
      TerminalStderr(Arguments({"pixels"}, samples, {"-o", out.File("{name}.txt")}));
  if (!run)
    GTEST_SKIP() << "no pseudo terminal can be opened here: " << std::strerror(errno);
  const std::string &text = *run;
  // The broken file counts as done, so the line reaches 5/5 although four outputs exist.
  EXPECT_NE(text.find("5/5 files, "), std::string::npos) << text;
  // the failure stands on a line of its own, the progress line drawn again after it
  EXPECT_NE(text.find("\r\033[Kflim-batch: " + samples[2] + ": "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the progress line is ended";
  EXPECT_EQ(out.EntryCount(), 4);
}

} // namespace
