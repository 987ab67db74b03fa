#include "batch/Workers.h"

#include "export/FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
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
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace flim::batch {
namespace {

// The next task to take, in memory shared by the caller and its workers.
using TaskCounter = std::atomic<std::size_t>;
static_assert(TaskCounter::is_always_lock_free, "a counter shared between processes must be lock-free");

// The temporary files that one process of the run is writing, in memory shared with the caller: each
// is named here before it exists, so that whoever outlives the process can remove it.
struct Temporaries {
  static constexpr int kFiles = 4; // a task writes one output at a time
  std::atomic<pid_t> pid{0};       // of the worker in this slot; 0: none
  struct Entry {
    std::atomic<bool> live{false};
    char path[PATH_MAX];
  } entries[kFiles];
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "temporary files are read from signal handlers and by other processes");

// Safe in a signal handler.
void RemoveTemporaries(Temporaries &slot) {
  for (Temporaries::Entry &entry : slot.entries) {
    if (entry.live.load(std::memory_order_acquire)) {
      ::unlink(entry.path);
      entry.live.store(false, std::memory_order_release);
    }
  }
}

class SlotWatch final : public TemporaryFileWatch {
public:
  explicit SlotWatch(Temporaries &slot) : slot_(slot) {}
  void Making(const std::string &path) override {
    if (path.size() >= PATH_MAX) // the open refuses it: nothing will exist
      return;
    for (Temporaries::Entry &entry : slot_.entries) {
      if (!entry.live.load(std::memory_order_relaxed)) {
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.live.store(true, std::memory_order_release);
        return;
      }
    }
  }
  void Gone(const std::string &path) override {
    for (Temporaries::Entry &entry : slot_.entries) {
      if (entry.live.load(std::memory_order_relaxed) && path == entry.path) {
        entry.live.store(false, std::memory_order_release);
        return;
      }
    }
  }

private:
  Temporaries &slot_;
};

// A worker's messages, one line each and one write of at most PIPE_BUF bytes, so that the messages of
// several workers never mix:  "S pid task" when it takes a task, "D task again reason" when it is done
// with it (again 1: to be run once more on its own; an empty reason on success).
void Send(int fd, std::string line) {
  line.resize(std::min<std::size_t>(line.size(), PIPE_BUF - 1));
  line += '\n';
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

// The reason on one line, as a worker's message carries it, wherever the task ran.
TaskOutcome Outcome(const WorkerCalls &calls, std::size_t task) {
  TaskOutcome outcome = calls.work(task);
  std::replace(outcome.reason.begin(), outcome.reason.end(), '\n', ' ');
  return outcome;
}

[[noreturn]] void Work(TaskCounter &next, std::size_t count, int fd, const WorkerCalls &calls) {
  for (std::size_t task; (task = next.fetch_add(1)) < count;) {
    Send(fd, "S " + std::to_string(::getpid()) + " " + std::to_string(task));
    const TaskOutcome outcome = Outcome(calls, task);
    Send(fd, "D " + std::to_string(task) + (outcome.again ? " 1 " : " 0 ") + outcome.reason);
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

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals)
    sigaddset(&set, signal);
  return set;
}

// Sets handler for the stop signals, all of them held while it runs; one that was ignored when the
// program started stays ignored (nohup), but for a worker's death signal.
void Handle(void (*handler)(int), const struct sigaction *before, bool deathSignal) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = StopSignals();
  for (int i = 0; i < 3; ++i) {
    if (before[i].sa_handler != SIG_IGN || (deathSignal && kStopSignals[i] == SIGTERM))
      ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

// In a worker: its temporary files go, then it dies of the signal as it would have.
Temporaries *ownTemporaries = nullptr;

void StopWorker(int signal) {
  if (ownTemporaries != nullptr)
    RemoveTemporaries(*ownTemporaries);
  ::signal(signal, SIG_DFL);
  ::raise(signal); // delivered once the handler returns
}

class Pool;
Pool *stopping = nullptr; // the pool a stop signal ends

// The counter and a slot of temporary files per worker and one for the caller's own tasks, in memory
// shared with the workers; on the heap where the system shares none, and then no worker is started.
class SharedArea {
public:
  explicit SharedArea(std::size_t slots) : slots_(slots) {
    void *memory = ::mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    shared_ = memory != MAP_FAILED;
    memory_ = shared_ ? memory : ::operator new (Bytes(), std::align_val_t{alignof(Temporaries)});
    next_ = new (memory_) TaskCounter(0);
    for (std::size_t s = 0; s < slots_; ++s)
      new (&slot(s)) Temporaries;
  }
  SharedArea(const SharedArea &) = delete;
  SharedArea &operator=(const SharedArea &) = delete;
  ~SharedArea() {
    if (shared_)
      ::munmap(memory_, Bytes());
    else
      ::operator delete (memory_, std::align_val_t{alignof(Temporaries)});
  }

  bool shared() const { return shared_; }
  TaskCounter &next() { return *next_; }
  Temporaries &slot(std::size_t s) {
    return reinterpret_cast<Temporaries *>(static_cast<char *>(memory_) + kSlotsAt)[s];
  }
  std::size_t slots() const { return slots_; }

private:
  static constexpr std::size_t kSlotsAt =
      (sizeof(TaskCounter) + alignof(Temporaries) - 1) / alignof(Temporaries) * alignof(Temporaries);
  std::size_t Bytes() const { return kSlotsAt + slots_ * sizeof(Temporaries); }

  const std::size_t slots_;
  bool shared_ = false;
  void *memory_ = nullptr;
  TaskCounter *next_ = nullptr;
};

class Pool {
public:
  Pool(std::size_t count, std::size_t workers, const WorkerCalls &calls)
      : count_(count), workers_(workers), calls_(calls), ended_(count, false), area_(workers + 1),
        callerWatch_(area_.slot(workers)) {}

  void Run() {
    OpenPipe();
    Hold();
    for (std::size_t w = 0; w < workers_ && !here_; ++w)
      Spawn(w);
    auto lastTick = std::chrono::steady_clock::now();
    while (!running_.empty() || (here_ && area_.next().load() < count_)) {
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
      End(task, {"its worker stopped before it began"});
    Release();
  }

  // From a stop signal, which arrives only while the pool waits or runs a task itself, never in the
  // middle of its bookkeeping. Safe in a signal handler.
  [[noreturn]] void StopNow(int signal) {
    area_.next().store(count_);
    for (std::size_t w = 0; w < workers_; ++w)
      if (const pid_t pid = area_.slot(w).pid.load(); pid > 0)
        ::kill(pid, SIGKILL);
    for (std::size_t w = 0; w < workers_; ++w)
      if (const pid_t pid = area_.slot(w).pid.load(); pid > 0)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    for (std::size_t s = 0; s < area_.slots(); ++s)
      RemoveTemporaries(area_.slot(s));
    const std::string &message = stopMessages_[signal == SIGINT ? 0 : signal == SIGTERM ? 1 : 2];
    static_cast<void>(!::write(STDERR_FILENO, message.data(), message.size()));
    ::_exit(128 + signal);
  }

private:
  void OpenPipe() {
    int ends[2];
    // without shared memory or a pipe no worker can report: the caller does all
    here_ = !area_.shared() || ::pipe2(ends, O_CLOEXEC) != 0;
    if (here_)
      return;
    read_ = ends[0];
    write_ = ends[1];
    ::fcntl(read_, F_SETFL, O_NONBLOCK);
  }

  // The stop signals are held but while the pool waits or runs a task itself.
  void Hold() {
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    for (int i = 0; i < 3; ++i)
      stopMessages_[i] = std::string(terminal ? "\n" : "") + "flim-batch: stopped (" +
                         ::strsignal(kStopSignals[i]) + "); the files not finished are not written\n";
    const sigset_t held = StopSignals();
    ::sigprocmask(SIG_BLOCK, &held, &callerMask_);
    for (int i = 0; i < 3; ++i)
      ::sigaction(kStopSignals[i], nullptr, &callerActions_[i]);
    stopping = this;
    Handle([](int signal) { stopping->StopNow(signal); }, callerActions_, false);
    WatchTemporaryFiles(&callerWatch_);
  }

  void Release() {
    WatchTemporaryFiles(nullptr);
    for (int i = 0; i < 3; ++i)
      ::sigaction(kStopSignals[i], &callerActions_[i], nullptr);
    stopping = nullptr;
    ::sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    if (read_ >= 0) {
      ::close(read_);
      ::close(write_);
    }
  }

  [[noreturn]] void StartWorker(std::size_t slot, pid_t caller) {
    ::close(read_);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM); // the caller's death stops the worker before it commits
    // the caller may have died before that
    if (::getppid() != caller)
      ::_exit(0);
    ownTemporaries = &area_.slot(slot);
    SlotWatch watch(*ownTemporaries); // lives until the worker ends in Work
    WatchTemporaryFiles(&watch);
    Handle(StopWorker, callerActions_, true);
    ::sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    Work(area_.next(), count_, write_, calls_);
  }

  // Where the system refuses another process, the tasks no worker takes run here, beside the workers
  // there are.
  void Spawn(std::size_t slot) {
    std::fflush(nullptr); // a worker must not repeat what the caller has buffered
    const pid_t caller = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
      StartWorker(slot, caller);
    if (pid > 0) {
      area_.slot(slot).pid.store(pid);
      running_[pid] = {std::nullopt, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), slot};
    } else if (!here_) {
      here_ = true;
      ReportNoWorker(errno);
    }
  }

  // The next task, run in this process; false when fork has not failed or no task is left.
  bool RunOneHere() {
    if (!here_)
      return false;
    const std::size_t task = area_.next().fetch_add(1);
    if (task >= count_)
      return false;
    ::sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    TaskOutcome outcome = Outcome(calls_, task);
    const sigset_t held = StopSignals();
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    End(task, outcome);
    return true;
  }

  // Until a message comes, a worker leaves or a stop signal arrives.
  void Wait() {
    std::vector<pollfd> waits{{read_, POLLIN, 0}};
    for (const auto &[pid, worker] : running_)
      waits.push_back({worker.exited, POLLIN, 0});
    const timespec second{1, 0};
    ::ppoll(waits.data(), waits.size(), &second, &callerMask_);
  }

  void End(std::size_t task, const TaskOutcome &outcome) {
    if (task >= count_ || ended_[task])
      return;
    ended_[task] = true;
    calls_.done(task, outcome);
  }

  void Drain() {
    char buffer[PIPE_BUF];
    for (ssize_t n; read_ >= 0 && (n = ::read(read_, buffer, sizeof buffer)) > 0;) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
        HandleLine(pending_.substr(0, end));
    }
  }

  void HandleLine(const std::string &line) {
    unsigned long long first = 0;
    unsigned long long second = 0;
    int again = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "S %llu %llu", &first, &second) == 2) {
      if (const auto it = running_.find(static_cast<pid_t>(first)); it != running_.end())
        it->second.task = static_cast<std::size_t>(second);
    } else if (std::sscanf(line.c_str(), "D %llu %d %n", &first, &again, &used) == 2 && used > 0) {
      End(static_cast<std::size_t>(first), {line.substr(static_cast<std::size_t>(used)), again != 0});
    }
  }

  // Workers that have left, their temporary files removed; one that was stopped costs only its task,
  // and another takes its place while tasks are left.
  void Reap() {
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
      Drain(); // what it sent before it left
      const auto it = running_.find(pid);
      if (it == running_.end())
        continue;
      const Worker worker = it->second;
      ::close(worker.exited);
      running_.erase(it);
      RemoveTemporaries(area_.slot(worker.slot));
      area_.slot(worker.slot).pid.store(0);
      const bool stopped = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      if (stopped && worker.task)
        End(*worker.task, {StopReason(status)});
      if (stopped && !here_ && area_.next().load() < count_)
        Spawn(worker.slot);
    }
  }

  const std::size_t count_;
  const std::size_t workers_;
  const WorkerCalls &calls_;
  std::vector<bool> ended_;
  SharedArea area_;
  SlotWatch callerWatch_;
  bool here_ = false; // this process takes tasks too
  int read_ = -1;
  int write_ = -1;
  std::string pending_;
  sigset_t callerMask_{};
  struct sigaction callerActions_[3]{};
  std::string stopMessages_[3];
  struct Worker {
    std::optional<std::size_t> task; // the task it last took
    int exited = -1;                 // readable once it has left
    std::size_t slot = 0;
  };
  std::map<pid_t, Worker> running_;
};

} // namespace

void RunInWorkers(std::size_t count, std::size_t workers, const WorkerCalls &calls) {
  Pool(count, std::max<std::size_t>(1, std::min(workers, count)), calls).Run();
}

} // namespace flim::batch
