#pragma once

#include "workbench/Lifetimes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

// Lifetime maps computed off the user-interface thread, one computation at a time: a request made while
// one runs waits for it and replaces any other waiting request, and the result of a computation whose
// inputs have changed meanwhile is dropped. The windows keep painting the last result until the new one
// arrives.
namespace flim {

class LifetimeJobs : public QObject {
  Q_OBJECT
public:
  using Work = std::function<Result<LifetimeAnalysis>()>;
  // Called on the user-interface thread with each result that is still wanted.
  using Done = std::function<void(Result<LifetimeAnalysis>)>;

  explicit LifetimeJobs(QObject *parent = nullptr);
  ~LifetimeJobs() override;

  void Request(Work work, Done done);
  // Waits for the computation that runs and drops every result not yet delivered: the data it reads
  // is about to change.
  void Cancel();
  bool Busy() const { return worker_.joinable() || static_cast<bool>(waiting_); }
  // Runs the event loop until no computation runs or waits (for tests and benchmarks).
  void WaitIdle();

private:
  void StartWaiting();
  void Finished(std::uint64_t generation, std::shared_ptr<Result<LifetimeAnalysis>> result);

  std::thread worker_;
  Work waiting_;
  Done waitingDone_;
  Done running_;
  std::uint64_t generation_ = 0;
};

} // namespace flim
