/*
 * Exercises the asynchronous exports over a strict mock engine: a method export returns a future
 * handle that is polled with a continuation, completed for its result or error, and then freed.
 * The poll protocol is pinned down: a pending task wakes the continuation with 1, from a pool
 * thread in the usual course, and a future that is already ready calls it with 0 before poll
 * returns. Completion reports 0 for success, 1 for a lowered CoreError, 2 for arguments that could
 * not be read, and 3 for completing early or a second time. Further tests cover freeing before the
 * first poll, replaced and cancelled continuations, task faults turned into internal errors, and
 * many futures driven from several threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_fixture.h"
#include "ffi/wire.h"

namespace tdw::ffi::testing {
namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;
using tdw::testing::Gate;

class Futures : public CoreFixture {
 protected:
  // Members, so that they outlive tasks that outlive their futures: the
  // fixture waits for every task to end before they go.
  Gate gate;
  // Stays closed until a test opens it, so a task waiting on it outlives its freed future until
  // then.
  Gate never;
};

TEST_F(Futures, UsualCourseWakesFromThePoolAndConvertsOnTheNextPoll) {
  Snapshot snap;
  // A distinct value, so the round trip proves the task's own snapshot came back rather than a
  // default one.
  snap.updated_at = 99;
  EXPECT_CALL(mock(), refresh(true)).WillOnce([&](bool) { 
    // task_after holds the snapshot back until the gate opens, so the first poll can only register
    // its continuation.
    return tdw::testing::task_after(gate, tdw::SharedSnapshot(std::make_shared<Snapshot>(snap)));
  });
  const auto future = tidewell_core_fn_method_core_refresh(ref(), 1);

  Wakeups w;
  tidewell_core_future_poll_buffer(future, &Wakeups::callback, w.data());
  EXPECT_TRUE(w.results().empty()); // registered, the task waits at the gate
  gate.open();
  // The wake-up comes from the thread that finished the task, with 1 meaning poll again.
  ASSERT_TRUE(w.wait_for(1));
  EXPECT_EQ(w.results(), (std::vector<std::int8_t>{1}));
  EXPECT_TRUE(w.on_pool(0));

  tidewell_core_future_poll_buffer(future, &Wakeups::callback, w.data());
  ASSERT_EQ(w.results(), (std::vector<std::int8_t>{1, 0})); // called before poll returned
  // Once the future is ready, the continuation runs on the polling thread itself.
  EXPECT_EQ(w.thread(1), std::this_thread::get_id());

  // Complete, then free, is the order the other side follows; freeing does not complete on its
  // own.
  const auto done = complete(future);
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(read_whole<Snapshot>(done.bytes), snap);
  tidewell_core_future_free_buffer(future);
}

TEST_F(Futures, FreedBeforeTheFirstPollNeverRuns) {
  // The strict mock fails on any call of the engine.
  const auto future = tidewell_core_fn_method_core_probe_online(ref(), 110);
  const auto void_future = tidewell_core_fn_method_core_send_file(ref(), arg_text("hs/1"), arg_text("/f"));
  tidewell_core_future_free_buffer(future);
  tidewell_core_future_free_void(void_future);
}

TEST_F(Futures, FailedPreparationIsReadyAtTheFirstPollAndStartsNoTask) {
  // Throwing from the engine call itself, before any task exists, is the failed preparation this
  // test means.
  EXPECT_CALL(mock(), hs_users("nope")).WillOnce(Throw(CoreError::not_found("Server nope")));
  EXPECT_CALL(mock(), hs_register_node("hs", "alice", "  "))
      .WillOnce(Throw(CoreError::config("Keine Registrierungs-ID erkannt")));

  const auto users = tidewell_core_fn_method_core_hs_users(ref(), arg_text("nope"));
  Wakeups w;
  tidewell_core_future_poll_buffer(users, &Wakeups::callback, w.data());
  // Ready at the first poll: the continuation received 0 before poll returned.
  ASSERT_EQ(w.results(), (std::vector<std::int8_t>{0}));
  auto done = complete(users);
  EXPECT_EQ(done.code, 1);
  // Lowering a not_found error gives kind 8 and the prefixed display text.
  EXPECT_EQ(as_error(done.bytes), (Lowered{8, "Nicht gefunden: Server nope"}));
  tidewell_core_future_free_buffer(users);

  const auto reg = tidewell_core_fn_method_core_hs_register_node(ref(), arg_text("hs"), arg_text("alice"),
                                                                 arg_text("  "));
  EXPECT_EQ(drive(reg), (std::vector<std::int8_t>{0}));
  done = complete(reg);
  // A config error is lowered with kind 1 and its text unchanged.
  EXPECT_EQ(as_error(done.bytes), (Lowered{1, "Keine Registrierungs-ID erkannt"}));
  tidewell_core_future_free_buffer(reg);
}

TEST_F(Futures, UnreadableArgumentsFailAtTheFirstPollWithCodeTwo) {
  // The kind argument holds the four bytes of number 9, outside ConnectKind, so conversion fails;
  // the call itself reports nothing and the failure appears at the first poll as code 2 with plain
  // text naming the argument.
  const auto connect = tidewell_core_fn_method_core_connect(ref(), arg_text("hs/1"), arg_bytes({0, 0, 0, 9}),
                                                            arg_value(std::optional<ConnectOptions>{}));
  EXPECT_EQ(drive(connect), (std::vector<std::int8_t>{0}));
  auto done = complete(connect);
  EXPECT_EQ(done.code, 2);
  EXPECT_EQ(std::string(done.bytes.begin(), done.bytes.end()),
            "Failed to convert arg 'kind':\nInvalid ConnectKind enum value: 9");
  tidewell_core_future_free_buffer(connect);

  // 2 is neither of the two byte values a boolean may take.
  const auto refresh = tidewell_core_fn_method_core_refresh(ref(), 2);
  drive(refresh);
  done = complete(refresh);
  EXPECT_EQ(done.code, 2);
  EXPECT_EQ(std::string(done.bytes.begin(), done.bytes.end()),
            "Failed to convert arg 'include_api':\nunexpected byte for Boolean");
  tidewell_core_future_free_buffer(refresh);

  // Two bytes where the reader needs four, so the tags argument cannot be read.
  const auto tags = tidewell_core_fn_method_core_hs_set_tags(ref(), arg_text("hs"), 4, arg_bytes({0, 0}));
  // Void futures go through the void poll and complete exports, and their error text arrives in
  // the status buffer.
  drive(tags, tidewell_core_future_poll_void);
  auto status = fresh_status();
  tidewell_core_future_complete_void(tags, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'tags':\nnot enough bytes remaining in buffer (2 < 4)");
  tidewell_core_future_free_void(tags);
}

TEST_F(Futures, TaskOutcomes) {
  EXPECT_CALL(mock(), hs_create_api_key("hs", 30u)).WillOnce([](auto, auto) {
    return tdw::testing::task_value(std::string("tskey-api-abc"));
  });
  EXPECT_CALL(mock(), switch_profile("p2")).WillOnce([](auto) { return tdw::testing::task_done(); });
  EXPECT_CALL(mock(), ping("hs/1")).WillOnce([](auto) {
    return tdw::testing::task_throwing<PingResult>(std::make_exception_ptr(CoreError::tailscale("no route")));
  });

  // A text result is its bare bytes.
  const auto key = tidewell_core_fn_method_core_hs_create_api_key(ref(), arg_text("hs"), 30);
  drive(key);
  auto done = complete(key);
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(std::string(done.bytes.begin(), done.bytes.end()), "tskey-api-abc");
  tidewell_core_future_free_buffer(key);

  // A void success leaves the status as it was.
  const auto sw = tidewell_core_fn_method_core_switch_profile(ref(), arg_text("p2"));
  drive(sw, tidewell_core_future_poll_void);
  auto status = fresh_status();
  tidewell_core_future_complete_void(sw, &status);
  EXPECT_EQ(status.code, 0);
  // A void success allocates no error buffer.
  EXPECT_EQ(status.error_buf.data, nullptr);
  tidewell_core_future_free_void(sw);

  const auto ping = tidewell_core_fn_method_core_ping(ref(), arg_text("hs/1"));
  drive(ping);
  done = complete(ping);
  EXPECT_EQ(done.code, 1);
  // A Tailscale error is lowered as kind 2 with its prefix.
  EXPECT_EQ(as_error(done.bytes), (Lowered{2, "Tailscale: no route"}));
  tidewell_core_future_free_buffer(ping);
}

TEST_F(Futures, TaskFaultBecomesInternalError) {
  EXPECT_CALL(mock(), probe_device("hs/1")).WillOnce([](auto) {
    // An exception that is not a CoreError becomes kind 1 with an internal-error text naming the
    // task and quoting its message, with quotes and the newline escaped.
    return tdw::testing::task_throwing<std::vector<PortStatus>>(
        std::make_exception_ptr(std::runtime_error("index \"7\" out of range\n")));
  });
  EXPECT_CALL(mock(), set_tailscale_running(false)).WillOnce([](auto) {
    // A thrown int carries no message, so the full-match regex requires the text to end right
    // after "panicked".
    return tdw::testing::task_throwing_void(std::make_exception_ptr(17));
  });

  const auto probe = tidewell_core_fn_method_core_probe_device(ref(), arg_text("hs/1"));
  drive(probe);
  auto done = complete(probe);
  EXPECT_EQ(done.code, 1);
  auto error = as_error(done.bytes);
  EXPECT_EQ(error.kind, 1);
  EXPECT_THAT(error.text, ::testing::MatchesRegex(
                              "Interner Fehler: task [0-9]+ panicked with message "
                              "\"index \\\\\"7\\\\\" out of range\\\\n\""));
  tidewell_core_future_free_buffer(probe);

  const auto up = tidewell_core_fn_method_core_set_tailscale_running(ref(), 0);
  drive(up, tidewell_core_future_poll_void);
  auto status = fresh_status();
  tidewell_core_future_complete_void(up, &status);
  ASSERT_EQ(status.code, 1);
  error = take_error(status.error_buf);
  EXPECT_THAT(error.text, ::testing::MatchesRegex("Interner Fehler: task [0-9]+ panicked"));
  tidewell_core_future_free_void(up);
}

TEST_F(Futures, CompleteTwiceAndCompleteEarlyGiveCodeThree) {
  std::atomic<bool> ran_to_end{false};
  EXPECT_CALL(mock(), hs_policy("hs")).WillOnce([](auto) {
    return tdw::testing::task_value(HsPolicy{"{}", 5});
  });
  EXPECT_CALL(mock(), local_profiles()).WillOnce([&] {
    return [](Gate& g, std::atomic<bool>& flag) -> CoreService::Task<std::vector<LocalProfile>> {
      co_await g.wait();
      flag = true;
      co_return std::vector<LocalProfile>{};
    }(gate, ran_to_end);
  });

  const auto policy = tidewell_core_fn_method_core_hs_policy(ref(), arg_text("hs"));
  drive(policy);
  // The first complete hands over the result; the next one below finds it gone.
  EXPECT_EQ(complete(policy).code, 0);
  const auto again = complete(policy);
  // Code 3 comes without an error buffer, hence the empty bytes.
  EXPECT_EQ(again.code, 3);
  EXPECT_TRUE(again.bytes.empty());
  // Poll after complete: ready at once.
  Wakeups after;
  tidewell_core_future_poll_buffer(policy, &Wakeups::callback, after.data());
  EXPECT_EQ(after.results(), (std::vector<std::int8_t>{0}));
  tidewell_core_future_free_buffer(policy);

  const auto profiles = tidewell_core_fn_method_core_local_profiles(ref());
  Wakeups w;
  tidewell_core_future_poll_buffer(profiles, &Wakeups::callback, w.data());
  // Completing before the task ends also gives 3, and it does not stop the task.
  EXPECT_EQ(complete(profiles).code, 3);
  gate.open(); // the task runs on to its end; its outcome is dropped
  ASSERT_TRUE(w.wait_for(1));
  EXPECT_EQ(w.results(), (std::vector<std::int8_t>{1}));
  EXPECT_TRUE(ran_to_end);
  tidewell_core_future_poll_buffer(profiles, &Wakeups::callback, w.data());
  // The future still reports readiness through poll after the early complete, yet its result is
  // not retrievable.
  EXPECT_EQ(w.results(), (std::vector<std::int8_t>{1, 0}));
  EXPECT_EQ(complete(profiles).code, 3);
  tidewell_core_future_free_buffer(profiles);
}

TEST_F(Futures, ReplacedAndCancelledContinuations) {
  EXPECT_CALL(mock(), hs_delete_user("hs", 3u)).WillOnce([&](auto, auto) {
    return tdw::testing::task_after_void(gate);
  });
  EXPECT_CALL(mock(), hs_expire_node("hs", 4u)).WillOnce([&](auto, auto) {
    return tdw::testing::task_after_void(never);
  });

  // Two polls without waiting: the first continuation is called with 1
  // during the second poll.
  const auto del = tidewell_core_fn_method_core_hs_delete_user(ref(), arg_text("hs"), 3);
  Wakeups first, second;
  tidewell_core_future_poll_void(del, &Wakeups::callback, first.data());
  tidewell_core_future_poll_void(del, &Wakeups::callback, second.data());
  // Registering the second continuation wakes the first with 1 at once, so only one continuation
  // is pending at a time.
  EXPECT_EQ(first.results(), (std::vector<std::int8_t>{1}));
  EXPECT_TRUE(second.results().empty());
  gate.open();
  ASSERT_TRUE(second.wait_for(1));
  // Once the task has ended, drive needs a single poll.
  EXPECT_EQ(drive(del, tidewell_core_future_poll_void), (std::vector<std::int8_t>{0}));
  auto status = fresh_status();
  tidewell_core_future_complete_void(del, &status);
  EXPECT_EQ(status.code, 0);
  tidewell_core_future_free_void(del);

  // Free while a continuation is registered: it is called with 0 during free.
  const auto expire = tidewell_core_fn_method_core_hs_expire_node(ref(), arg_text("hs"), 4);
  Wakeups cancelled;
  tidewell_core_future_poll_void(expire, &Wakeups::callback, cancelled.data());
  // The task waits on the never gate, so the continuation stays registered.
  EXPECT_TRUE(cancelled.results().empty());
  tidewell_core_future_free_void(expire);
  EXPECT_EQ(cancelled.results(), (std::vector<std::int8_t>{0}));
  never.open(); // lets the orphaned task end
}

TEST_F(Futures, ManyFuturesFromManyThreads) {
  constexpr int kThreads = 4;
  // 4 threads of 25 give 100 futures, each with its own key: thread 2, step 7 gives "hs/207", and
  // keys cannot clash while the step stays below 100.
  constexpr int kPerThread = 25;
  EXPECT_CALL(mock(), resolve_credential(_, ConnectKind::Ssh))
      .Times(kThreads * kPerThread)
      .WillRepeatedly([](std::string key, ConnectKind) {
        return tdw::testing::task_value(std::optional<ResolvedCredential>{
            ResolvedCredential{{"root", key}, scope::Device{key}, "Gerät"}});
      });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Every thread calls ref() on the same handle_ concurrently and drives its futures one at a
    // time.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string key = "hs/" + std::to_string(t * 100 + i);
        const auto f = tidewell_core_fn_method_core_resolve_credential(ref(), arg_text(key),
                                                                       arg_value(ConnectKind::Ssh));
        drive(f);
        const auto done = complete(f);
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(read_whole<std::optional<ResolvedCredential>>(done.bytes)->credential.password, key);
        tidewell_core_future_free_buffer(f);
      }
    });
  }
  // All threads are joined before the fixture frees the core and waits for the engine to go.
  for (auto& t : threads) t.join();
}

} // namespace
} // namespace tdw::ffi::testing
