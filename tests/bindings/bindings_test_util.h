#pragma once

// Helpers for the bindings' tests: hexadecimal bytes, the shared golden
// vectors, and a loop that stands in for the user interface's main thread.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tidewell/result.h"

namespace tdw::bindings::testing {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

// The bytes of a golden vector shared with the core's codec tests.
inline std::vector<std::uint8_t> golden(std::string_view name) {
  struct Entry {
    std::string_view name, hex;
  };
  static const Entry entries[] = {
#define TDW_FFI_GOLDEN(name, hex, ...) {#name, hex},
#define TDW_FFI_GOLDEN_ERROR(name, hex) {#name, hex},
#include "data/codec/golden_vectors.h"
  };
  for (const auto& e : entries)
    if (e.name == name) return from_hex(e.hex);
  ADD_FAILURE() << "no golden vector " << name;
  return {};
}

// The user interface's main thread: jobs posted from any thread run on the
// thread that calls run_until.
class TestLoop {
 public:
  Executor executor() {
    return [this](Job job) {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      ready_.notify_all();
    };
  }

  // Runs posted jobs until `done` holds (checked after each job, and now and
  // then while idle); false after 10 s without.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Job job;
      {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !jobs_.empty(); }))
          continue;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
};

// Collects the outcome of one asynchronous operation on the loop's thread.
template <class T>
struct Outcome {
  std::optional<Result<T>> result;
  int deliveries = 0;
  std::thread::id thread;

  Completion<T> completion() {
    return [this](Result<T> r) {
      ++deliveries;
      thread = std::this_thread::get_id();
      result = std::move(r);
    };
  }
  bool arrived() const { return deliveries > 0; }
};

// The error of a failed Result, rethrown as E; fails the test when it is not one.
template <class E, class T>
E error_of(const std::optional<Result<T>>& result) {
  EXPECT_TRUE(result && !result->ok());
  try {
    if (result) std::rethrow_exception(result->error());
  } catch (const E& e) {
    return e;
  } catch (...) {
    ADD_FAILURE() << "another error type";
  }
  throw std::logic_error("no error of the expected type");
}

} // namespace tdw::bindings::testing
