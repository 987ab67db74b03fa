#pragma once

#include <string>
#include <utility>
#include <variant>

// What an operation that can fail for outside reasons answers: its value, or the message that says
// why not. Every layer reports this way; the window shows the message, flim-batch prints it.
namespace flim {

struct Failure {
  std::string message;
};

inline Failure Fail(std::string message) {
  return Failure{std::move(message)};
}

template <typename T> class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  T &value() { return std::get<0>(state_); }
  const T &value() const { return std::get<0>(state_); }
  T *operator->() { return &value(); }
  const T *operator->() const { return &value(); }
  T &operator*() { return value(); }
  const T &operator*() const { return value(); }
  // Only when not ok().
  const std::string &error() const { return std::get<1>(state_).message; }

private:
  std::variant<T, Failure> state_;
};

template <> class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Failure failure) : failed_(true), message_(std::move(failure.message)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string &error() const { return message_; }

private:
  bool failed_ = false;
  std::string message_;
};

using Status = Result<void>;

} // namespace flim
