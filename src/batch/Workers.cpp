#include "batch/Workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace flim::batch {
namespace {

// The next task to take, in memory shared by the caller and its workers.
using TaskCounter = std::atomic<std::size_t>;
static_assert(TaskCounter::is_always_lock_free, "a counter shared between processes must be lock-free");

// A worker's messages, one line each and one write of at most PIPE_BUF bytes, so that the messages of
// several workers never mix:  "S pid task" when it takes a task, "D task reason" when it is done with
// it (an empty reason on success).
void Send(int fd, std::string line) {
  line.resize(std::min<std::size_t>(line.size(), PIPE_BUF - 1));
  line += '\n';
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

// The reason on one line, as a worker's message carries it, wherever the task ran.
std::string Outcome(const WorkerCalls &calls, std::size_t task) {
  std::string reason = calls.work(task);
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  return reason;
}

[[noreturn]] void Work(TaskCounter &next, std::size_t count, int fd, const WorkerCalls &calls) {
  for (std::size_t task; (task = next.fetch_add(1)) < count;) {
    Send(fd, "S " + std::to_string(::getpid()) + " " + std::to_string(task));
    Send(fd, "D " + std::to_string(task) + " " + Outcome(calls, task));
  }
  ::_exit(0);
}

// Said once a run, on a line of its own also where a progress line is drawn.
void ReportNoWorker(int error) {
  if (::isatty(STDERR_FILENO))
    std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "flim-batch: cannot start a worker process (%s); running the rest here\n",
               std::strerror(error));
}

std::string StopReason(int status) {
  if (WIFSIGNALED(status))
    return std::string("its worker was stopped by a signal: ") + ::strsignal(WTERMSIG(status));
  return "its worker ended with status " + std::to_string(WEXITSTATUS(status));
}

class Pool {
public:
  Pool(std::size_t count, const WorkerCalls &calls) : count_(count), calls_(calls), ended_(count, false) {}

  // False when the system gives no shared memory or pipe for workers.
  bool Run(std::size_t workers) {
    void *memory =
        ::mmap(nullptr, sizeof(TaskCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
      return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      ::munmap(memory, sizeof(TaskCounter));
      return false;
    }
    next_ = new (memory) TaskCounter(0);
    read_ = ends[0];
    write_ = ends[1];
    ::fcntl(read_, F_SETFL, O_NONBLOCK);
    for (std::size_t w = 0; w < workers && !here_; ++w)
      Spawn();
    auto lastTick = std::chrono::steady_clock::now();
    while (!running_.empty() || (here_ && next_->load() < count_)) {
      if (!RunOneHere())
        Wait();
      Drain();
      Reap();
      if (std::chrono::steady_clock::now() - lastTick >= std::chrono::seconds(1)) {
        calls_.tick();
        lastTick = std::chrono::steady_clock::now();
      }
    }
    for (std::size_t task = 0; task < count_; ++task)
      End(task, "its worker stopped before it began");
    ::close(read_);
    ::close(write_);
    ::munmap(memory, sizeof(TaskCounter));
    return true;
  }

private:
  // Where the system refuses another process, the tasks no worker takes run here, beside the workers
  // there are.
  void Spawn() {
    std::fflush(nullptr); // a worker must not repeat what the caller has buffered
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(read_);
      Work(*next_, count_, write_, calls_);
    }
    if (pid > 0) {
      running_[pid] = {std::nullopt, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    } else if (!here_) {
      here_ = true;
      ReportNoWorker(errno);
    }
  }

  // The next task, run in this process; false when fork has not failed or no task is left.
  bool RunOneHere() {
    if (!here_)
      return false;
    const std::size_t task = next_->fetch_add(1);
    if (task >= count_)
      return false;
    End(task, Outcome(calls_, task));
    return true;
  }

  // Until a message comes or a worker leaves.
  void Wait() {
    std::vector<pollfd> waits{{read_, POLLIN, 0}};
    for (const auto &[pid, worker] : running_)
      waits.push_back({worker.exited, POLLIN, 0});
    ::poll(waits.data(), waits.size(), 1000);
  }

  void End(std::size_t task, const std::string &reason) {
    if (task >= count_ || ended_[task])
      return;
    ended_[task] = true;
    calls_.done(task, reason);
  }

  void Drain() {
    char buffer[PIPE_BUF];
    for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
        Handle(pending_.substr(0, end));
    }
  }

  void Handle(const std::string &line) {
    unsigned long long first = 0;
    unsigned long long second = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "S %llu %llu", &first, &second) == 2) {
      if (const auto it = running_.find(static_cast<pid_t>(first)); it != running_.end())
        it->second.task = static_cast<std::size_t>(second);
    } else if (std::sscanf(line.c_str(), "D %llu %n", &first, &used) == 1 && used > 0) {
      End(static_cast<std::size_t>(first), line.substr(static_cast<std::size_t>(used)));
    }
  }

  // Workers that have left; one that was stopped costs only its task, and another takes its place
  // while tasks are left.
  void Reap() {
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
      Drain(); // what it sent before it left
      const auto it = running_.find(pid);
      if (it == running_.end())
        continue;
      const std::optional<std::size_t> task = it->second.task;
      ::close(it->second.exited);
      running_.erase(it);
      const bool stopped = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      if (stopped && task)
        End(*task, StopReason(status));
      if (stopped && !here_ && next_->load() < count_)
        Spawn();
    }
  }

  const std::size_t count_;
  const WorkerCalls &calls_;
  std::vector<bool> ended_;
  TaskCounter *next_ = nullptr;
  bool here_ = false; // fork failed: this process takes tasks too
  int read_ = -1;
  int write_ = -1;
  std::string pending_;
  struct Worker {
    std::optional<std::size_t> task; // the task it last took
    int exited = -1;                 // readable once it has left
  };
  std::map<pid_t, Worker> running_;
};

} // namespace

void RunInWorkers(std::size_t count, std::size_t workers, const WorkerCalls &calls) {
  if (Pool(count, calls).Run(std::max<std::size_t>(1, std::min(workers, count))))
    return;
  for (std::size_t task = 0; task < count; ++task)
    calls.done(task, Outcome(calls, task));
}

} // namespace flim::batch
