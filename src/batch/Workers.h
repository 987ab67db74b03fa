#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Many files at once in worker processes rather than threads: each worker holds one data set at a time,
// the pages of one file's counts are mapped and unmapped without stopping the others (threads of one
// process measured 2 to 3.4 times faster than one, processes 3.6 to 5 times, on 16 files of 64 MiB),
// and a file that brings its worker down costs only that file.
namespace flim::batch {

struct WorkerCalls {
  // In a worker: the work of task i; an empty text on success, else the reason.
  std::function<std::string(std::size_t)> work;
  // In the caller, as each task ends.
  std::function<void(std::size_t, const std::string &)> done;
  // In the caller, about once a second while tasks run.
  std::function<void()> tick;
};

// Runs tasks 0 to count - 1 in `workers` processes, each taking the next task when it is done with one;
// returns when every task has ended. Where the system refuses a worker process, the caller's process
// takes the tasks left beside the workers it has, and says so once on the standard error.
void RunInWorkers(std::size_t count, std::size_t workers, const WorkerCalls &calls);

} // namespace flim::batch
