#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Many files at once in worker processes rather than threads: each worker holds one data set at a time,
// the pages of one file's counts are mapped and unmapped without stopping the others (threads of one
// process measured 2 to 3.4 times faster than one, processes 3.6 to 5 times, on 16 files of 64 MiB),
// and a file that brings its worker down costs only that file.
namespace flim::batch {

// How a task ended: an empty reason on success; again: not done, to be run once more on its own.
struct TaskOutcome {
  std::string reason;
  bool again = false;
};

struct WorkerCalls {
  // In a worker: the work of task i.
  std::function<TaskOutcome(std::size_t)> work;
  // In the caller, as each task ends.
  std::function<void(std::size_t, const TaskOutcome &)> done;
  // In the caller, about once a second while tasks run.
  std::function<void()> tick;
};

// Runs tasks 0 to count - 1 in `workers` processes, each taking the next task when it is done with one;
// returns when every task has ended. Where the system refuses a worker process, the caller's process
// takes the tasks left beside the workers it has, and says so once on the standard error.
//
// Nothing half-written is left: the temporary files of a worker that dies are removed by the caller; on
// SIGINT, SIGTERM or SIGHUP the caller hands out no more tasks, stops every worker, removes every
// temporary file of the run and ends the process with status 128 + the signal (what was finished
// stays); and workers whose caller dies remove theirs and stop without finishing.
void RunInWorkers(std::size_t count, std::size_t workers, const WorkerCalls &calls);

} // namespace flim::batch
