// The asynchronous call bridge against scripted futures: how often each
// future is polled, completed and released, which handles its wake-ups use,
// and how its outcome reaches the caller.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "async_bridge.h"
#include "bindings_test_util.h"
#include "record_layout.h"
#include "task_pool.h"

namespace tdw::bindings::testing {
namespace {

// What the scripted futures do and what happened to them. The core calls
// through plain function pointers, so the script lives here.
struct Script {
  // Guards every field: polls and completions may run on pool threads, and wake-ups run on threads
  // of their own.
  std::mutex mutex;
  // Per poll, in order: the poll result to wake with inside the poll, or -1
  // to keep the continuation for a later wake-up.
  std::vector<int> polls;
  // Index into polls. at() throws if the bridge polls more often than the script allows.
  std::size_t next_poll = 0;
  // The data value passed to each poll, in order, so tests can check that the handles are
  // distinct.
  std::vector<std::uint64_t> handles;
  // The continuation held back by a poll scripted as -1, for wake_kept.
  TidewellCoreFutureContinuation kept_callback = nullptr;
  std::uint64_t kept_data = 0;
  // What complete hands out.
  std::int8_t code = 0;
  std::vector<std::uint8_t> bytes;
  int completes = 0;
  int frees = 0;
  // Whether the last complete ran on a task pool thread.
  bool completed_on_pool = false;
} g_script;

// The lock is released before the callback runs, so that a bridge polling again from inside the
// callback can lock again without deadlock.
void scripted_poll(std::uint64_t, TidewellCoreFutureContinuation callback, std::uint64_t data) {
  int action;
  {
    std::lock_guard lock(g_script.mutex);
    g_script.handles.push_back(data);
    action = g_script.polls.at(g_script.next_poll++);
    if (action < 0) {
      g_script.kept_callback = callback;
      g_script.kept_data = data;
      return;
    }
  }
  callback(data, static_cast<std::int8_t>(action));
}

// Builds a buffer from the scripted bytes. For code 0 it is the result. Otherwise it becomes the
// status's error buffer, and the returned buffer is empty.
TidewellCoreBuffer scripted_complete(TidewellCoreCallStatus* status) {
  std::lock_guard lock(g_script.mutex);
  ++g_script.completes;
  g_script.completed_on_pool = on_task_pool();
  const auto buffer = linked_core_functions().buffer_from_bytes(
      {static_cast<std::int32_t>(g_script.bytes.size()), g_script.bytes.data()}, status);
  if (g_script.code == 0) return buffer;
  status->code = g_script.code;
  status->error_buf = buffer;
  return {0, 0, nullptr};
}

// Only counts the calls: each future should be freed exactly once.
void scripted_free(std::uint64_t) {
  std::lock_guard lock(g_script.mutex);
  ++g_script.frees;
}

// Wakes the continuation kept by the last poll, from another thread.
void wake_kept(std::int8_t poll_result) {
  TidewellCoreFutureContinuation callback;
  std::uint64_t data;
  {
    std::lock_guard lock(g_script.mutex);
    // Clearing the kept callback makes a second wake without a new poll fail the ASSERT below.
    callback = std::exchange(g_script.kept_callback, nullptr);
    data = g_script.kept_data;
  }
  ASSERT_NE(callback, nullptr);
  // Runs the callback on a fresh thread and joins it, so the wake-up comes from a thread that is
  // neither the loop's nor the pool's.
  std::thread([=] { callback(data, poll_result); }).join();
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both families share the scripted poll and free. The void completion deallocates the buffer,
    // since it hands out no value.
    table_.future_poll_buffer = &scripted_poll;
    table_.future_poll_void = &scripted_poll;
    table_.future_complete_buffer = [](std::uint64_t, TidewellCoreCallStatus* status) {
      return scripted_complete(status);
    };
    table_.future_complete_void = [](std::uint64_t, TidewellCoreCallStatus* status) {
      deallocate(scripted_complete(status));
    };
    table_.future_free_buffer = &scripted_free;
    table_.future_free_void = &scripted_free;
    set_core_functions_for_test(&table_);
  }
  // An empty handle map shows that the bridge released every continuation handle. The script is
  // reset because g_script is shared by every test.
  void TearDown() override {
    set_core_functions_for_test(nullptr);
    EXPECT_EQ(continuation_handle_map().size(), 0u);
    std::lock_guard lock(g_script.mutex);
    g_script.polls.clear();
    g_script.next_poll = 0;
    g_script.handles.clear();
    g_script.code = 0;
    g_script.bytes.clear();
    g_script.completes = g_script.frees = 0;
  }

  // Sets what the next future's polls and its complete will do.
  void script(std::vector<int> polls, std::int8_t code, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(g_script.mutex);
    g_script.polls = std::move(polls);
    g_script.next_poll = 0;
    g_script.code = code;
    g_script.bytes = std::move(bytes);
  }

  // A future of the buffer family whose result is a Credential.
  void start(Outcome<Credential>& outcome) {
    // The handle 77 is passed on to the scripted functions, which ignore it.
    drive_future(77, kBufferFamily,
                 settle_buffer<Credential>(&lift<Credential>, outcome.completion()),
                 loop_.executor());
  }
  // Runs the test loop until the outcome has arrived and returns run_until's result.
  bool wait(const auto& outcome) {
    return loop_.run_until([&] { return outcome.arrived(); });
  }

  static std::vector<std::uint8_t> credential_bytes() {
    ByteWriter w;
    encode(w, Credential{"root", "geheim"});
    return w.bytes();
  }

  // Starts from the linked functions, so entries that are not scripted, such as buffer_from_bytes,
  // stay real.
  CoreFunctions table_ = linked_core_functions();
  TestLoop loop_;
};

TEST_F(BridgeTest, ReadyAtTheFirstPollCompletesAtOnce) {
  // A single poll that answers 0 at once: one poll, one complete on the pool, one free, and
  // delivery on the test thread.
  script({0}, 0, credential_bytes());
  Outcome<Credential> outcome;
  start(outcome);
  ASSERT_TRUE(wait(outcome));
  EXPECT_EQ(outcome.result->value(), (Credential{"root", "geheim"}));
  EXPECT_EQ(outcome.deliveries, 1);
  EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  std::lock_guard lock(g_script.mutex);
  EXPECT_EQ(g_script.handles.size(), 1u);
  EXPECT_EQ(g_script.completes, 1);
  EXPECT_EQ(g_script.frees, 1);
  EXPECT_TRUE(g_script.completed_on_pool);
}

TEST_F(BridgeTest, EachWakeUpPollsAgainUnderANewHandle) {
  // Woken later from another thread, then inside the second poll, then ready.
  script({-1, 1, 0}, 0, credential_bytes());
  Outcome<Credential> outcome;
  start(outcome);
  ASSERT_TRUE(loop_.run_until([] {
    std::lock_guard lock(g_script.mutex);
    return g_script.kept_callback != nullptr;
  }));
  // While the future waits, exactly one continuation handle is registered.
  EXPECT_EQ(continuation_handle_map().size(), 1u);
  wake_kept(1);
  ASSERT_TRUE(wait(outcome));
  EXPECT_TRUE(outcome.result->ok());
  std::lock_guard lock(g_script.mutex);
  ASSERT_EQ(g_script.handles.size(), 3u);
  EXPECT_EQ(std::set<std::uint64_t>(g_script.handles.begin(), g_script.handles.end()).size(), 3u);
  for (std::uint64_t h : g_script.handles) EXPECT_EQ(h % 2, 1u);
  EXPECT_EQ(g_script.completes, 1);
  EXPECT_EQ(g_script.frees, 1);
}

TEST_F(BridgeTest, FailuresAreDeliveredAndEachFutureReleasedOnce) {
  // Code 1 with the golden error bytes is delivered as a CoreError.
  script({0}, 1, golden("error_not_found"));
  Outcome<Credential> failed;
  start(failed);
  ASSERT_TRUE(wait(failed));
  EXPECT_EQ(error_of<CoreError>(failed.result),
            CoreError(ErrorKind::NotFound, "Nicht gefunden: Server abc"));

  // A result that cannot be read: one byte too many.
  auto bytes = credential_bytes();
  // The trailing byte makes decoding fail with IncompleteData even though complete reported
  // success.
  bytes.push_back(0);
  script({0}, 0, bytes);
  Outcome<Credential> unreadable;
  start(unreadable);
  ASSERT_TRUE(wait(unreadable));
  EXPECT_EQ(error_of<BoundaryFault>(unreadable.result).kind(), BoundaryFault::Kind::IncompleteData);

  // Code 2 turns the scripted bytes into the BoundaryFault's message "x".
  script({0}, 2, {'x'});
  Outcome<void> panicked;
  drive_future(78, kVoidFamily, settle_void(panicked.completion()), loop_.executor());
  ASSERT_TRUE(wait(panicked));
  EXPECT_STREQ(error_of<BoundaryFault>(panicked.result).what(), "x");

  std::lock_guard lock(g_script.mutex);
  // Three futures, and each was completed and freed exactly once, whatever the outcome.
  EXPECT_EQ(g_script.completes, 3);
  EXPECT_EQ(g_script.frees, 3);
}

TEST_F(BridgeTest, AWakeUpForAnUnknownHandleChangesNothing) {
  script({-1}, 0, credential_bytes());
  Outcome<Credential> outcome;
  start(outcome);
  ASSERT_TRUE(loop_.run_until([] {
    std::lock_guard lock(g_script.mutex);
    return g_script.kept_callback != nullptr;
  }));
  ::testing::internal::CaptureStdout();
  // 4 is even, so it cannot match any handle the bridge hands out. The bridge only reports it and
  // leaves the waiting future untouched.
  future_continuation_callback(4, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::HasSubstr("the future wake-up got unknown handle 4"));
  EXPECT_EQ(continuation_handle_map().size(), 1u);
  EXPECT_FALSE(outcome.arrived());
  wake_kept(0);
  ASSERT_TRUE(wait(outcome));
  EXPECT_TRUE(outcome.result->ok());
}

TEST_F(BridgeTest, CancelledCompletionStopsTheProcess) {
  // The threadsafe style re-runs the test binary for the death test, which is needed because the
  // bridge uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Code 3 from complete makes the process end with the message checked below.
  script({0}, 3, {});
  EXPECT_DEATH(
      {
        Outcome<Credential> outcome;
        start(outcome);
        wait(outcome);
      },
      "Cancellation not supported yet");
}

} // namespace
} // namespace tdw::bindings::testing
