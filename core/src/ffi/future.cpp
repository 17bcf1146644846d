/*
 * Drives an operation's future through poll, complete and free under two locks: work_mutex_ guards
 * the pending work and its outcome, and continuation_mutex_ guards the continuation state. poll
 * steps the work and, if it is not ready, registers the callback. wake from the task's end either
 * calls a registered callback with 1 or marks the state Woken, so the next registration is called
 * back at once. complete hands the outcome out once and free_handle cancels; both drop any pending
 * work. Continuations are called after their lock is released, and each entry holds an extra
 * reference while it runs.
 */
#include "ffi/future.h"

#include <atomic>
#include <cstdio>

namespace tdw::ffi {

void FutureResult::succeed(TidewellCoreBuffer value) noexcept {
  state = State::Success;
  code = kStatusSuccess;
  buffer = OwnedBuffer(value);
}

void FutureResult::fail(std::int8_t failure_code, TidewellCoreBuffer message) noexcept {
  state = State::Failure;
  code = failure_code;
  buffer = OwnedBuffer(message);
}

void FutureResult::fail_with_error(const CoreError& error) noexcept {
  try {
    // If lowering the error throws, the failure falls back to kStatusUnexpected with an empty
    // buffer.
    fail(kStatusError, lower_error(error));
  } catch (...) {
    fail(kStatusUnexpected, kEmptyBuffer);
  }
}

void FutureResult::fail_with_fault(const std::exception_ptr& fault) noexcept {
  try {
    fail(kStatusUnexpected, copy_to_buffer(fault_text(fault)));
  } catch (...) {
    fail(kStatusUnexpected, kEmptyBuffer);
  }
}

void FutureResult::clear() noexcept {
  state = State::Empty;
  code = kStatusSuccess;
  buffer.reset();
}

void Future::poll(TidewellCoreFutureContinuation callback, std::uint64_t data) {
  // The extra reference keeps the future alive until the release at the end, even if free_handle
  // drops the last other reference meanwhile.
  retain();
  bool ready = true;
  {
    std::lock_guard lock(work_mutex_);
    // Once an outcome is set or the work is dropped, later polls skip stepping and report ready at
    // once.
    if (result_.state == FutureResult::State::Empty && has_work_) {
      try {
        ready = step(result_);
      } catch (...) {
        // Preparing the work or converting its outcome failed on this thread.
        result_.fail_with_fault(std::current_exception());
        ready = true;
      }
      if (ready) {
        has_work_ = false;
        drop_work();
      }
    }
  }
  if (ready) {
    // 0 tells the caller the future is ready to complete; 1, sent by wake or to a displaced
    // registration, asks it to poll again.
    if (callback != nullptr) callback(data, 0);
  } else {
    register_continuation(callback, data);
  }
  release();
}

void Future::register_continuation(TidewellCoreFutureContinuation callback, std::uint64_t data) {
  TidewellCoreFutureContinuation call = nullptr;
  std::uint64_t call_data = 0;
  std::int8_t poll_result = 1;
  {
    std::lock_guard lock(continuation_mutex_);
    // A wake that came before this registration (Woken) calls back at once with 1. After
    // free_handle (Cancelled) the callback gets 0. A second registration displaces the first,
    // whose callback is told to poll again.
    switch (continuation_) {
      case Continuation::Empty:
        continuation_ = Continuation::Registered;
        callback_ = callback;
        callback_data_ = data;
        break;
      case Continuation::Woken:
        continuation_ = Continuation::Empty;
        call = callback;
        call_data = data;
        break;
      case Continuation::Cancelled:
        call = callback;
        call_data = data;
        poll_result = 0;
        break;
      case Continuation::Registered:
        call = std::exchange(callback_, callback);
        call_data = std::exchange(callback_data_, data);
        break;
    }
  }
  if (call != nullptr) call(call_data, poll_result);
}

void Future::wake() {
  TidewellCoreFutureContinuation call = nullptr;
  std::uint64_t call_data = 0;
  {
    std::lock_guard lock(continuation_mutex_);
    if (continuation_ == Continuation::Registered) {
      continuation_ = Continuation::Empty;
      call = std::exchange(callback_, nullptr);
      call_data = callback_data_;
    } else if (continuation_ == Continuation::Empty) {
      continuation_ = Continuation::Woken;
    }
  }
  if (call != nullptr) call(call_data, 1);
}

TidewellCoreBuffer Future::complete(TidewellCoreCallStatus* status) {
  retain();
  TidewellCoreBuffer value = kEmptyBuffer;
  {
    std::lock_guard lock(work_mutex_);
    // Without a status, a failure's buffer is dropped by the clear below.
    switch (result_.state) {
      case FutureResult::State::Success:
        value = result_.buffer.release();
        break;
      case FutureResult::State::Failure:
        if (status != nullptr) {
          status->code = result_.code;
          status->error_buf = result_.buffer.release();
        }
        break;
      case FutureResult::State::Empty:
        if (status != nullptr) {
          status->code = kStatusCancelled;
          status->error_buf = kEmptyBuffer;
        }
        break;
    }
    // After clearing, a second complete reports kStatusCancelled.
    result_.clear();
    if (has_work_) {
      has_work_ = false;
      drop_work();
    }
  }
  release();
  return value;
}

void Future::free_handle() {
  TidewellCoreFutureContinuation call = nullptr;
  std::uint64_t call_data = 0;
  {
    std::lock_guard lock(continuation_mutex_);
    if (continuation_ == Continuation::Registered) {
      call = std::exchange(callback_, nullptr);
      call_data = callback_data_;
    }
    // Set even when nothing was registered, so any later registration is answered at once with 0.
    continuation_ = Continuation::Cancelled;
  }
  if (call != nullptr) call(call_data, 0);
  {
    std::lock_guard lock(work_mutex_);
    if (has_work_) {
      has_work_ = false;
      drop_work();
    }
    result_.clear();
  }
  release();
}

bool FailedFuture::step(FutureResult& out) {
  out.fail(kStatusUnexpected, copy_to_buffer(message_));
  return true;
}

std::uint64_t next_task_number() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the previous count, so the first task gets 1.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// The text in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
          out += escape;
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

} // namespace

// For example, task 3 failing with a std::runtime_error whose text is a"b gives: task 3 panicked
// with message "a\"b". An exception not derived from std::exception gives only the prefix.
std::string task_fault_description(std::uint64_t task, const std::exception_ptr& fault) {
  const std::string prefix = "task " + std::to_string(task) + " panicked";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return prefix + " with message " + quoted(e.what());
  } catch (...) {
    return prefix;
  }
}

} // namespace tdw::ffi
