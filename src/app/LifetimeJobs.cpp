/*
 * Runs one piece of work at a time on a thread of its own and hands the result to this object's
 * thread through the event queue. A request goes into a single waiting slot and starts at once if
 * there is no thread to join. Each start takes a new generation number, and Cancel moves the
 * number on, so a result already queued is ignored.
 */
#include "app/LifetimeJobs.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace flim {

LifetimeJobs::LifetimeJobs(QObject *parent) : QObject(parent) {}

LifetimeJobs::~LifetimeJobs() {
  Cancel();
}

void LifetimeJobs::Request(Work work, Done done) {
  waiting_ = std::move(work);
  waitingDone_ = std::move(done);
  if (!worker_.joinable())
    StartWaiting();
}

void LifetimeJobs::StartWaiting() {
  Work work = std::move(waiting_);
  waiting_ = nullptr;
  running_ = std::move(waitingDone_);
  const std::uint64_t generation = ++generation_;
  worker_ = std::thread([this, work = std::move(work), generation] {
    auto result = std::make_shared<Result<LifetimeAnalysis>>(work());
    QMetaObject::invokeMethod(
        this, [this, generation, result] { Finished(generation, result); }, Qt::QueuedConnection);
  });
}

void LifetimeJobs::Finished(std::uint64_t generation, std::shared_ptr<Result<LifetimeAnalysis>> result) {
  if (generation != generation_)
    return; // cancelled, or delivered after a Cancel that joined it
  if (worker_.joinable())
    worker_.join();
  // running_ is emptied first and done is called last, with the worker joined, so done may itself
  // call Request.
  Done done = std::move(running_);
  running_ = nullptr;
  if (waiting_)
    StartWaiting();
  else if (done)
    done(std::move(*result));
}

void LifetimeJobs::Cancel() {
  ++generation_;
  if (worker_.joinable())
    worker_.join();
  waiting_ = nullptr;
  waitingDone_ = nullptr;
  running_ = nullptr;
}

void LifetimeJobs::WaitIdle() {
  while (Busy())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace flim
