#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

// flim-batch run as a separate process, the way scripts call it: its exit status and both streams.
namespace flim::test {

struct ProgramRun {
  int exitCode = -1; // -1: it did not start or did not exit by itself
  std::string out;
  std::string err;
};

inline std::string BuildDir() {
  return std::string(FLIM_TOOLS_DIR) + "/..";
}

inline std::string BatchProgram() {
  return BuildDir() + "/src/flim-batch";
}

inline std::string StreamText(std::FILE *file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The program and its arguments as exec takes them, pointing into words.
inline std::vector<char *> Argv(std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

inline ProgramRun RunProgram(const std::string &program, const std::vector<std::string> &arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::vector<char *> argv = Argv(words);
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  ProgramRun run;
  pid_t child = 0;
  int status = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  run.out = StreamText(out);
  run.err = StreamText(err);
  return run;
}

// What a selecting command run without --select says before it goes on.
inline const std::string NothingSelected = "flim-batch: nothing selected: add --select all, portion:P, "
                                           "pixels:I,J,..., region:FILE or phasor:G,S,R\n";

inline ProgramRun RunBatch(const std::vector<std::string> &arguments) {
  return RunProgram(BatchProgram(), arguments);
}

} // namespace flim::test
