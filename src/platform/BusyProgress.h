#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <utility>

class QWidget;

// Long work off the user-interface thread. For a short while the user-interface thread just waits,
// so that quick work shows nothing and runs no events; after that, a busy cursor and a modal progress
// dialog with a cancel button: input to every window is blocked, so commands still run one after
// another, while the windows keep painting and can be moved.
namespace flim {

// What the worker reports and the dialog reads, across the two threads.
class WorkProgress {
public:
  // done of total so far; false once the user has cancelled.
  bool Report(std::int64_t done, std::int64_t total) {
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
    return !cancelled_.load(std::memory_order_relaxed);
  }
  std::int64_t done() const { return done_.load(std::memory_order_relaxed); }
  std::int64_t total() const { return total_.load(std::memory_order_relaxed); }
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  // A cancel counts also when it came after the work had finished: the user asked for nothing.
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> total_{0};
  std::atomic<bool> cancelled_{false};
};

// Waits for finished with the feedback above; returns once it is ready.
void WaitWithFeedback(QWidget *parent, const QString &text, std::chrono::milliseconds delay,
                      std::future<void> &finished, WorkProgress &progress);

// Runs work(progress) on a thread of its own and answers its result.
template <typename Work>
auto RunOffThread(QWidget *parent, const QString &text, std::chrono::milliseconds delay,
                  WorkProgress &progress, Work &&work) {
  using Value = decltype(work(progress));
  std::packaged_task<Value()> task([&] { return work(progress); });
  std::future<Value> result = task.get_future();
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread worker([&] {
    task();
    done.set_value();
  });
  WaitWithFeedback(parent, text, delay, finished, progress);
  worker.join();
  return result.get();
}

} // namespace flim
