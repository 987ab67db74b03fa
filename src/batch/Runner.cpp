#include "batch/Runner.h"

#include "batch/Arguments.h"
#include "batch/Commands.h"
#include "batch/Info.h"
#include "batch/Workers.h"
#include "data/ByteSource.h"
#include "data/MemoryBudget.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace flim::batch {
namespace {

namespace fs = std::filesystem;

struct Task {
  std::string sample;
  std::string output;  // the name handed to the writer
  std::string problem; // found before the run: the file is not even loaded
};

void Report(const std::string &file, const std::string &reason) {
  std::fprintf(stderr, "flim-batch: %s: %s\n", file.c_str(), reason.c_str());
}

// Failures as they happen and, on a terminal, one line of progress: files done of all, and the time
// so far.
class Progress {
public:
  explicit Progress(std::size_t total)
      : total_(total), terminal_(::isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {
    Draw();
  }

  void Done(const std::string &file, const std::string &reason) {
    ++done_;
    if (!reason.empty()) {
      ++failed_;
      Note(file, reason);
    }
    Draw();
  }
  // A line about a file on a line of its own, the progress line drawn after it.
  void Note(const std::string &file, const std::string &text) {
    if (terminal_)
      std::fputs("\r\033[K", stderr);
    Report(file, text);
    Draw();
  }
  void Draw() {
    if (!terminal_)
      return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    std::fprintf(stderr, "\r%zu/%zu files, %.1f s", done_, total_, elapsed.count());
    std::fflush(stderr);
  }
  // Ends the progress line.
  void Finish() {
    if (terminal_)
      std::fputc('\n', stderr);
  }
  std::size_t failed() const { return failed_; }

private:
  const std::size_t total_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
};

// A file as std::filesystem::equivalent tells files apart: by device and inode, and only a regular
// file or a folder (a device or a pipe equals nothing).
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
    return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// Looked up once, not once per sample: a run of many files would stat every input for every output.
std::set<FileIdentity> Inputs(const Job &job) {
  std::vector<const std::string *> paths{&job.set, &job.reference, &job.background};
  for (const std::string &sample : job.samples)
    paths.push_back(&sample);
  std::set<FileIdentity> inputs;
  for (const std::string *path : paths) {
    if (const auto identity = path->empty() ? std::nullopt : IdentityOf(*path))
      inputs.insert(*identity);
  }
  return inputs;
}

bool IsInput(const std::string &written, const std::set<FileIdentity> &inputs) {
  const auto identity = IdentityOf(written);
  return identity && inputs.contains(*identity);
}

// One task per sample; a usage error when two samples would write the same file.
bool Plan(const Job &job, std::vector<Task> &tasks, std::string &usageError) {
  const std::set<FileIdentity> inputs = Inputs(job);
  std::map<fs::path, std::string> writers;
  for (const std::string &sample : job.samples) {
    Task task{sample, OutputName(job, sample), {}};
    const std::string written = WrittenPath(job, task.output);
    std::error_code ignored;
    const auto [at, fresh] = writers.try_emplace(fs::weakly_canonical(written, ignored), sample);
    if (!fresh) {
      usageError = at->second + " and " + sample + " would both write " + written;
      return false;
    }
    if (IsInput(written, inputs))
      task.problem = "the output " + written + " is an input file, and inputs are never overwritten";
    tasks.push_back(std::move(task));
  }
  return true;
}

// Run again on its own where its load needed more than the share of memory of one of several files
// at once.
TaskOutcome RunGuarded(const Job &job, const SharedSets &shared, const Task &task, unsigned readers) {
  if (!task.problem.empty())
    return {task.problem};
  static_cast<void>(TakeShareRefusal());
  std::string reason;
  try {
    reason = RunSample(job, shared, task.sample, task.output, readers);
  } catch (const std::bad_alloc &) {
    reason = "not enough memory";
  } catch (const std::exception &e) {
    reason = e.what();
  }
  return {reason, TakeShareRefusal()};
}

// The tasks at `which` in `workers` processes; answers those to be run again on their own.
std::vector<std::size_t> RunPass(const Job &job, const SharedSets &shared, const std::vector<Task> &tasks,
                                 const std::vector<std::size_t> &which, std::size_t workers,
                                 Progress &progress) {
  std::vector<std::size_t> again;
  WorkerCalls calls;
  // a second thread to read a file in steps where the workers leave a core for it: at more workers
  // than that it only takes the memory's bandwidth from the others
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned readers = 2 * workers <= cores ? 2 : 1;
  calls.work = [&](std::size_t i) { return RunGuarded(job, shared, tasks[which[i]], readers); };
  calls.done = [&](std::size_t i, const TaskOutcome &outcome) {
    const Task &task = tasks[which[i]];
    if (!outcome.again)
      return progress.Done(task.sample, outcome.reason);
    again.push_back(which[i]);
    progress.Note(task.sample, outcome.reason + "; it runs again on its own once the others are done");
  };
  calls.tick = [&] { progress.Draw(); };
  if (!which.empty())
    RunInWorkers(which.size(), workers, calls);
  return again;
}

// Every task in the workers, each with its share of the memory available; those that need more, one at
// a time at the end, each with all of it.
void RunTasks(const Job &job, const SharedSets &shared, const std::vector<Task> &tasks, Progress &progress) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::max<std::size_t>(
      1, std::min(tasks.size(), job.jobs > 0 ? static_cast<std::size_t>(job.jobs) : cores));
  if (workers > 1) {
    const std::int64_t whole = AvailableMemory();
    SetMemoryShare({whole / static_cast<std::int64_t>(workers), whole});
  }
  std::vector<std::size_t> all(tasks.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  const std::vector<std::size_t> again = RunPass(job, shared, tasks, all, workers, progress);
  SetMemoryShare({});
  RunPass(job, shared, tasks, again, 1, progress);
}

bool Selects(Command command) {
  return command == Command::Pixels || command == Command::Ref || command == Command::Bg ||
         command == Command::Save || command == Command::Sum;
}

// With --skip-existing the tasks whose output is there already are dropped; answers how many.
std::size_t SkipExisting(const Job &job, std::vector<Task> &tasks) {
  if (!job.skipExisting)
    return 0;
  const std::size_t before = tasks.size();
  std::erase_if(tasks, [&job](const Task &task) {
    std::error_code ignored;
    return task.problem.empty() && fs::exists(WrittenPath(job, task.output), ignored);
  });
  return before - tasks.size();
}

// The samples of the command line and of --files-from, and of them those of --shard: sorted by path,
// the k-th file belongs to shard k mod N + 1. False with the reason on a list that cannot be read.
bool ListSamples(Job &job, std::string &usageError) {
  if (!job.filesFrom.empty()) {
    std::ifstream file;
    if (job.filesFrom != "-") {
      file.open(job.filesFrom);
      if (!file) {
        usageError = "--files-from " + job.filesFrom + ": " + OpenRefusal(std::strerror(errno), false);
        return false;
      }
    }
    std::istream &in = job.filesFrom == "-" ? std::cin : file;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (!line.empty())
        job.samples.push_back(line);
    }
  }
  if (job.shards > 0) {
    std::sort(job.samples.begin(), job.samples.end());
    std::vector<std::string> mine;
    for (std::size_t k = 0; k < job.samples.size(); ++k)
      if (static_cast<int>(k % static_cast<std::size_t>(job.shards)) + 1 == job.shard)
        mine.push_back(job.samples[k]);
    job.samples = std::move(mine);
  }
  if (job.samples.size() > 1 && job.output.find("{name}") == std::string::npos) {
    usageError = "with several SAMPLE files -o needs {name}, so that each gets a file of its own";
    return false;
  }
  return true;
}

// Whether the run states what it did in one line at its end: runs of large experiments, split or
// listed from a file, where the line tells the shard's share.
bool Summarised(const Job &job) {
  return !job.filesFrom.empty() || job.shards > 0 || job.skipExisting;
}

int RunExports(Job job) {
  std::vector<Task> tasks;
  std::string usageError;
  const auto start = std::chrono::steady_clock::now();
  if (!ListSamples(job, usageError) || !Plan(job, tasks, usageError)) {
    std::fprintf(stderr, "flim-batch: %s\n", usageError.c_str());
    return ExitUsage;
  }
  SharedSets shared;
  std::string failedPath;
  if (const std::string problem = LoadRegionFiles(job, shared, failedPath); !problem.empty()) {
    Report(failedPath, problem);
    return ExitUsage;
  }
  if (const std::string problem = LoadSharedSets(job, shared, failedPath); !problem.empty()) {
    Report(failedPath, problem);
    return ExitFileFailed;
  }
  const std::size_t skipped = SkipExisting(job, tasks);
  if (Selects(job.command) && job.selection.empty())
    std::fputs("flim-batch: nothing selected: add --select all, portion:P, pixels:I,J,..., region:FILE or "
               "phasor:G,S,R\n",
               stderr);
  Progress progress(tasks.size());
  RunTasks(job, shared, tasks, progress);
  progress.Finish();
  if (progress.failed() > 0 && tasks.size() > 1)
    std::fprintf(stderr, "flim-batch: %zu of %zu files failed\n", progress.failed(), tasks.size());
  if (Summarised(job)) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    double bytes = 0;
    for (const Task &task : tasks) {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(task.sample, error);
      bytes += error ? 0.0 : static_cast<double>(size);
    }
    std::fprintf(stderr, "flim-batch: %zu done, %zu failed, %zu skipped, %.1f s, %.1f MB/s\n",
                 tasks.size() - progress.failed(), progress.failed(), skipped, seconds.count(),
                 seconds.count() > 0 ? bytes / 1e6 / seconds.count() : 0.0);
  }
  return progress.failed() > 0 ? ExitFileFailed : ExitOk;
}

} // namespace

int RunBatch(const std::vector<std::string> &arguments, const std::string &program) {
  const Parsed parsed = ParseArguments(arguments);
  switch (parsed.outcome) {
  case Parsed::Outcome::Help:
    std::fputs(parsed.text.c_str(), stdout);
    return ExitOk;
  case Parsed::Outcome::UsageError:
    std::fprintf(stderr, "%s: %s\n", program.c_str(), parsed.text.c_str());
    return ExitUsage;
  case Parsed::Outcome::Run:
    break;
  }
  if (parsed.job.command == Command::Info)
    return PrintInfo(parsed.job.samples, parsed.job.block, program) ? ExitOk : ExitFileFailed;
  return RunExports(parsed.job);
}

} // namespace flim::batch
