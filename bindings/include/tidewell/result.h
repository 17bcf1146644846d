#pragma once

// How asynchronous operations hand back their outcome: a Result, delivered to
// a completion through an executor that the caller supplies.

#include <exception>
#include <functional>
#include <utility>
#include <variant>

namespace tdw::bindings {

// Runs a job somewhere else, later: for the user interface a post to its main
// thread. Called on a thread of the bindings.
using Job = std::function<void()>;
using Executor = std::function<void(Job)>;

// The value of an operation, or the error it failed with (a CoreError or a
// BoundaryFault).
template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result failure(std::exception_ptr error) {
    return Result(std::in_place_index<1>, std::move(error));
  }

  bool ok() const noexcept { return state_.index() == 0; }
  // The value; rethrows the error of a failed operation.
  T& value() & {
    rethrow_if_failed();
    return std::get<0>(state_);
  }
  const T& value() const& {
    rethrow_if_failed();
    return std::get<0>(state_);
  }
  T&& value() && {
    rethrow_if_failed();
    return std::get<0>(std::move(state_));
  }
  // The error of a failed operation, else null.
  std::exception_ptr error() const noexcept { return ok() ? nullptr : std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v)) {}
  void rethrow_if_failed() const {
    if (!ok()) std::rethrow_exception(std::get<1>(state_));
  }

  std::variant<T, std::exception_ptr> state_;
};

template <>
class Result<void> {
 public:
  static Result success() { return Result(nullptr); }
  static Result failure(std::exception_ptr error) { return Result(std::move(error)); }

  bool ok() const noexcept { return error_ == nullptr; }
  // Returns for a success; rethrows the error of a failed operation.
  void value() const {
    if (error_) std::rethrow_exception(error_);
  }
  std::exception_ptr error() const noexcept { return error_; }

 private:
  explicit Result(std::exception_ptr error) : error_(std::move(error)) {}
  std::exception_ptr error_;
};

// Receives the outcome of one asynchronous operation, exactly once, inside a
// job handed to the caller's executor.
template <class T>
using Completion = std::function<void(Result<T>)>;

} // namespace tdw::bindings
