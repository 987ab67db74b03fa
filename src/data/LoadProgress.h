#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The reader's side of a progress hook: counts the bytes read and inflated and asks the hook again
// every kStep of them.
namespace flim {

class ByteSource;

class LoadProgress {
public:
  // A few MiB: inflating that much takes milliseconds, so a cancel is answered well within half a second.
  static constexpr std::int64_t kStep = 4 << 20;

  // Holds a copy of the hook: one given as a temporary would be gone before the first step.
  LoadProgress(std::function<bool(std::int64_t, std::int64_t)> hook, std::int64_t total)
      : hook_(std::move(hook)), total_(total) {}

  bool hooked() const { return static_cast<bool>(hook_); }
  // Adds bytes done; false once the hook has asked to stop.
  bool Advance(std::int64_t bytes) {
    done_ += bytes;
    if (!hook_ || done_ - reported_ < kStep)
      return !stopped_;
    reported_ = done_;
    stopped_ = stopped_ || !hook_(done_, total_);
    return !stopped_;
  }
  bool stopped() const { return stopped_; }
  // Counts again from 0, for work that starts over.
  void Restart() { done_ = reported_ = 0; }

private:
  std::function<bool(std::int64_t, std::int64_t)> hook_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  std::int64_t reported_ = 0;
  bool stopped_ = false;
};

// n bytes from offset into dst in steps of kStep, each handed to onFilled (where given: the bytes of dst
// ready so far) while still in cache, asking progress between steps. False with pastEnd where the
// source ends first, the system's text, or kSdtCancelled.
bool ReadInSteps(ByteSource &source, std::int64_t offset, unsigned char *dst, std::int64_t n,
                 LoadProgress &progress, const char *pastEnd, std::string &error,
                 const std::function<void(std::int64_t)> &onFilled = {});

} // namespace flim
