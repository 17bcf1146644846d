#pragma once

// Helpers for calling the core API from tests the way the other side does.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ffi/buffer.h"
#include "ffi/codec.h"
#include "runtime.h"
#include "tidewell_core.h"

namespace tdw::ffi::testing {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// An argument buffer made by the core from the caller's bytes.
inline TidewellCoreBuffer arg_bytes(const std::vector<std::uint8_t>& bytes) {
  TidewellCoreCallStatus status{};
  const TidewellCoreBuffer buffer = tidewell_core_buffer_from_bytes(
      {static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
  EXPECT_EQ(status.code, 0);
  return buffer;
}

inline TidewellCoreBuffer arg_text(std::string_view text) {
  return arg_bytes({text.begin(), text.end()});
}

template <class T>
TidewellCoreBuffer arg_value(const T& value) {
  Writer w;
  encode(w, value);
  OwnedBuffer encoded(w.release());
  auto bytes = encoded.bytes();
  return arg_bytes({bytes.begin(), bytes.end()});
}

// Takes a result or error buffer over: its bytes, then it is given back.
inline std::vector<std::uint8_t> take_bytes(TidewellCoreBuffer buffer) {
  std::vector<std::uint8_t> bytes;
  if (buffer.len != 0) bytes.assign(buffer.data, buffer.data + buffer.len);
  TidewellCoreCallStatus status{};
  tidewell_core_buffer_free(buffer, &status);
  EXPECT_EQ(status.code, 0);
  return bytes;
}

inline std::string take_text(TidewellCoreBuffer buffer) {
  auto bytes = take_bytes(buffer);
  return {bytes.begin(), bytes.end()};
}

template <class T>
T take_value(TidewellCoreBuffer buffer) {
  return read_whole<T>(take_bytes(buffer));
}

// A lowered CoreError: kind number and display text.
struct Lowered {
  std::int32_t kind = 0;
  std::string text;
  bool operator==(const Lowered&) const = default;
};

inline Lowered take_error(TidewellCoreBuffer buffer) {
  const auto bytes = take_bytes(buffer);
  Reader r(bytes);
  Lowered e;
  e.kind = r.read_int<std::int32_t>();
  e.text = decode<std::string>(r);
  EXPECT_EQ(r.remaining(), 0u);
  return e;
}

inline void PrintTo(const Lowered& e, std::ostream* os) { *os << e.kind << " " << e.text; }

// A fresh status, as the other side prepares it before every call.
inline TidewellCoreCallStatus fresh_status() { return TidewellCoreCallStatus{0, {0, 0, nullptr}}; }

// Wake-ups of a future's continuation, recorded from whatever thread.
class Wakeups {
 public:
  static void callback(std::uint64_t data, std::int8_t poll_result) {
    reinterpret_cast<Wakeups*>(static_cast<std::uintptr_t>(data))->record(poll_result);
  }
  std::uint64_t data() { return reinterpret_cast<std::uintptr_t>(this); }

  void record(std::int8_t poll_result) {
    std::lock_guard lock(mutex_);
    results_.push_back(poll_result);
    threads_.push_back(std::this_thread::get_id());
    on_pool_.push_back(on_pool_thread());
    changed_.notify_all();
  }
  // Waits (at most 10 s) until `count` wake-ups have arrived.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return results_.size() >= count; });
  }
  std::vector<std::int8_t> results() {
    std::lock_guard lock(mutex_);
    return results_;
  }
  std::thread::id thread(std::size_t i) {
    std::lock_guard lock(mutex_);
    return threads_.at(i);
  }
  bool on_pool(std::size_t i) {
    std::lock_guard lock(mutex_);
    return on_pool_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int8_t> results_;
  std::vector<std::thread::id> threads_;
  std::vector<bool> on_pool_;
};

using Poll = void (*)(uint64_t, TidewellCoreFutureContinuation, uint64_t);

// Polls until ready, as the other side's bridge does: once, then once after
// every wake-up with 1. Returns the poll results in order.
inline std::vector<std::int8_t> drive(std::uint64_t future, Poll poll = tidewell_core_future_poll_buffer) {
  Wakeups w;
  for (std::size_t polls = 1;; ++polls) {
    poll(future, &Wakeups::callback, w.data());
    if (!w.wait_for(polls)) {
      ADD_FAILURE() << "no wake-up after poll " << polls;
      return w.results();
    }
    std::vector<std::int8_t> results = w.results();
    if (!results.empty() && results.back() == 0) return results;
  }
}

struct Completed {
  std::int8_t code;
  std::vector<std::uint8_t> bytes; // the result, or the error buffer
};

inline Completed complete(std::uint64_t future) {
  auto status = fresh_status();
  const auto result = tidewell_core_future_complete_buffer(future, &status);
  if (status.code != 0) {
    EXPECT_EQ(result.data, nullptr);
    return {status.code, take_bytes(status.error_buf)};
  }
  return {0, take_bytes(result)};
}

inline Lowered as_error(const std::vector<std::uint8_t>& bytes) {
  Reader r(bytes);
  Lowered e{r.read_int<std::int32_t>(), decode<std::string>(r)};
  return e;
}

} // namespace tdw::ffi::testing
