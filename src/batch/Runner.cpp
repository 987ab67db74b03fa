#include "batch/Runner.h"

#include "batch/Arguments.h"
#include "batch/Commands.h"
#include "batch/Info.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <thread>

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

// Failures as they happen and, on a terminal, one line of progress that redraws itself every second.
class Progress {
public:
  explicit Progress(std::size_t total)
      : total_(total), terminal_(::isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {
    Draw();
  }

  void Failed(const std::string &file, const std::string &reason) {
    const std::lock_guard lock(mutex_);
    ++failed_;
    if (drawn_)
      std::fputs("\r\033[K", stderr);
    Report(file, reason);
    Draw();
  }
  void Done() {
    const std::lock_guard lock(mutex_);
    ++done_;
    Draw();
    changed_.notify_all();
  }
  // Returns once every file is done; the progress line then ends.
  void Wait() {
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, std::chrono::seconds(1), [this] { return done_ == total_; }))
      Draw();
    if (drawn_)
      std::fputc('\n', stderr);
  }
  std::size_t failed() const { return failed_; }

private:
  void Draw() {
    if (!terminal_)
      return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    std::fprintf(stderr, "\r%zu/%zu files, %.1f s", done_, total_, elapsed.count());
    std::fflush(stderr);
    drawn_ = true;
  }

  const std::size_t total_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  bool drawn_ = false;
};

std::vector<std::string> Inputs(const Job &job) {
  std::vector<std::string> inputs = job.samples;
  for (const std::string *path : {&job.set, &job.reference, &job.background}) {
    if (!path->empty())
      inputs.push_back(*path);
  }
  return inputs;
}

bool IsInput(const std::string &written, const std::vector<std::string> &inputs) {
  std::error_code ignored;
  return std::any_of(inputs.begin(), inputs.end(),
                     [&](const std::string &input) { return fs::equivalent(written, input, ignored); });
}

// One task per sample; a usage error when two samples would write the same file.
bool Plan(const Job &job, std::vector<Task> &tasks, std::string &usageError) {
  const std::vector<std::string> inputs = Inputs(job);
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

std::string RunGuarded(const Job &job, const SharedSets &shared, const Task &task) {
  if (!task.problem.empty())
    return task.problem;
  try {
    return RunSample(job, shared, task.sample, task.output);
  } catch (const std::bad_alloc &) {
    return "not enough memory";
  } catch (const std::exception &e) {
    return e.what();
  }
}

int RunExports(const Job &job) {
  std::vector<Task> tasks;
  std::string usageError;
  if (!Plan(job, tasks, usageError)) {
    std::fprintf(stderr, "flim-batch: %s\n", usageError.c_str());
    return ExitUsage;
  }
  SharedSets shared;
  std::string failedPath;
  if (const std::string problem = LoadSharedSets(job, shared, failedPath); !problem.empty()) {
    Report(failedPath, problem);
    return ExitFileFailed;
  }
  Progress progress(tasks.size());
  std::atomic<std::size_t> next{0};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(job.jobs > 0 ? job.jobs : cores, tasks.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
          const std::string problem = RunGuarded(job, shared, tasks[i]);
          if (!problem.empty())
            progress.Failed(tasks[i].sample, problem);
          progress.Done();
        }
      });
    }
    progress.Wait();
  }
  if (progress.failed() > 0 && tasks.size() > 1)
    std::fprintf(stderr, "flim-batch: %zu of %zu files failed\n", progress.failed(), tasks.size());
  return progress.failed() > 0 ? ExitFileFailed : ExitOk;
}

} // namespace

int RunBatch(const std::vector<std::string> &arguments) {
  const Parsed parsed = ParseArguments(arguments);
  switch (parsed.outcome) {
  case Parsed::Outcome::Help:
    std::fputs(parsed.text.c_str(), stdout);
    return ExitOk;
  case Parsed::Outcome::UsageError:
    std::fprintf(stderr, "flim-batch: %s\n", parsed.text.c_str());
    return ExitUsage;
  case Parsed::Outcome::Run:
    break;
  }
  if (parsed.job.command == Command::Info)
    return PrintInfo(parsed.job.samples, parsed.job.block) ? ExitOk : ExitFileFailed;
  return RunExports(parsed.job);
}

} // namespace flim::batch
