/*
 * Drives the VNC session and delegate exports against a recording callback table and a fake
 * session. SetUp registers kTable and installs a session factory that records the config and
 * builds a FakeSession around the receiver the constructor export made from handle 7; TearDown
 * removes both. Every table call lands in the global g_log, and setting its answer_code makes
 * on_event report an error. Method exports are handed ref(session), a fresh reference, because the
 * call releases the reference it is given. The tests then check the session's call log, the
 * encoded results, and which table calls clone or free the receiver handles.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ffi/factories.h"
#include "ffi/foreign_delegate.h"
#include "ffi/handles.h"
#include "ffi/wire.h"
#include "ffi_test_util.h"

namespace tdw::ffi::testing {
namespace {

// The other side's callback table, recording every call.
struct TableCall {
  // Which table function was called: free, clone or on_event.
  std::string entry;
  std::uint64_t handle;
  // The event bytes on_event received; empty for free and clone.
  std::vector<std::uint8_t> event;
  bool operator==(const TableCall&) const = default;
};

// The table functions may run on several threads (see the race test), so calls is guarded by
// mutex; answer_code and answer_text are read without the lock, so tests change them only while
// nothing is delivering.
struct TableLog {
  std::mutex mutex;
  std::vector<TableCall> calls;
  std::int8_t answer_code = 0; // what on_event reports
  std::string answer_text;

  void add(TableCall call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Empties the log as it returns it, so each check sees only the calls since the previous take.
  std::vector<TableCall> take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

// Global because free and clone receive only a handle, with nothing to reach a fixture through.
TableLog g_log;

void table_free(std::uint64_t handle) { g_log.add({"free", handle, {}}); }
std::uint64_t table_clone(std::uint64_t handle) {
  g_log.add({"clone", handle, {}});
  // Returning handle + 2 lets a test tell a clone from its source: cloning 5 yields 7.
  return handle + 2;
}
// Takes the event buffer's bytes into the log; only a nonzero answer_code writes a code and error
// text into status, which otherwise stays as the caller set it.
void table_on_event(std::uint64_t handle, TidewellCoreBuffer event, void*, TidewellCoreCallStatus* status) {
  g_log.add({"on_event", handle, take_bytes(event)});
  if (g_log.answer_code != 0) {
    status->code = g_log.answer_code;
    status->error_buf = arg_text(g_log.answer_text);
  }
}

// Has static storage so the pointer registered in SetUp stays valid for as long as the core may
// call through it.
const TidewellCoreVncDelegateVTable kTable{&table_free, &table_clone, &table_on_event};

// The session behind a handle: records the operations it is asked for and
// holds its receiver as a real session's state does.
class FakeSession : public ViewerSession {
 public:
  // Holds the receiver as a real session's state does, so the receiver lives as long as the
  // session unless a test holds it elsewhere.
  explicit FakeSession(std::shared_ptr<vnc::VncDelegate> receiver) : delegate(std::move(receiver)) {}

  void clipboard(const std::string& text) override { log("clipboard " + text); }
  void disconnect() override { log("disconnect"); }
  void key(std::uint32_t keysym, bool down) override {
    log("key " + std::to_string(keysym) + " " + std::to_string(down));
  }
  void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) override {
    log("pointer " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons));
  }
  void request_full_update() override { log("request_full_update"); }
  void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) override {
    log("scroll " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(steps) + " " +
        std::to_string(horizontal));
  }
  void send_ctrl_alt_del() override { log("send_ctrl_alt_del"); }
  void set_desktop_size(std::uint32_t w, std::uint32_t h) override {
    log("set_desktop_size " + std::to_string(w) + " " + std::to_string(h));
  }
  void set_quality(std::uint8_t q) override { log("set_quality " + std::to_string(q)); }
  // Fixed figures that OperationsReachTheSession expects back through the stats export.
  vnc::VncStats stats() override { return {"Tight", 2.0, 0.5, 1024, 0.0}; }
  // Hands out the pending frame at most once: after a test sets frame, the first call writes it to
  // the sink and the second finds nothing and returns false.
  bool copy_frame(vnc::FrameSink& sink) override {
    const auto taken = std::exchange(frame, std::nullopt);
    if (taken) vnc::put_frame(sink, *taken);
    return taken.has_value();
  }
  void type_text(const std::string& text) override { log("type_text " + text); }

  // Returns a copy taken under the lock, so a test can read it while operations may still be
  // logged.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::shared_ptr<vnc::VncDelegate> delegate;
  // Set directly by a test; copy_frame empties it.
  std::optional<vnc::FrameUpdate> frame;

 private:
  void log(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class VncExports : public ::testing::Test {
 protected:
  // Drops calls and an error answer left over from an earlier test before this one's table is
  // registered.
  void SetUp() override {
    g_log.take();
    g_log.answer_code = 0;
    tidewell_core_fn_init_callback_vtable_vncdelegate(&kTable);
    // The factory runs inside the constructor export; session_ is weak, so the fixture never keeps
    // the session alive and tests can see its end through expired().
    set_vnc_session_factory_for_test([this](vnc::VncConfig config, std::shared_ptr<vnc::VncDelegate> receiver) {
      seen_config = config;
      auto session = std::make_shared<FakeSession>(std::move(receiver));
      session_ = session;
      return session;
    });
  }
  // Removing the factory and the table keeps later code from calling into a finished fixture
  // through the captured this.
  void TearDown() override {
    set_vnc_session_factory_for_test(nullptr);
    tidewell_core_fn_init_callback_vtable_vncdelegate(nullptr);
  }

  // A session for receiver handle 7.
  std::uint64_t open_session() {
    // The config fields are the ones OperationsReachTheSession expects the factory to have seen.
    auto status = fresh_status();
    const auto handle = tidewell_core_fn_constructor_vncsession_new(
        arg_value(vnc::VncConfig{"::1", 5999, std::nullopt, "pw", 10, true, "tight"}), 7, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(handle, 0u);
    return handle;
  }
  // Clone hands back the same handle number; the extra count is what the method export then
  // releases.
  std::uint64_t ref(std::uint64_t session) {
    auto status = fresh_status();
    return tidewell_core_fn_clone_vncsession(session, &status);
  }
  std::shared_ptr<FakeSession> fake() { return session_.lock(); }

  std::optional<vnc::VncConfig> seen_config;
  std::weak_ptr<FakeSession> session_;
};

// One zero byte is appended after a complete config. Lifting must use up the whole buffer, so the
// call fails with code 2 naming the argument, the factory never runs, and receiver handle 7 is
// neither called nor freed.
TEST_F(VncExports, ConfigWithAnExtraByteIsRefusedAndTheReceiverIsLeftAlone) {
  Writer w;
  encode(w, vnc::VncConfig{"h", 1, std::nullopt, std::nullopt, 5, false, std::nullopt});
  w.put_u8(0);
  OwnedBuffer encoded(w.release());
  auto bytes = encoded.bytes();
  auto status = fresh_status();
  EXPECT_EQ(tidewell_core_fn_constructor_vncsession_new(arg_bytes({bytes.begin(), bytes.end()}), 7, &status), 0u);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf),
            "Failed to convert arg 'config':\njunk data left in buffer after lifting (count: 1)");
  EXPECT_FALSE(seen_config);
  EXPECT_TRUE(g_log.take().empty());
}

TEST_F(VncExports, OperationsReachTheSession) {
  const auto session = open_session();
  EXPECT_EQ(seen_config, (vnc::VncConfig{"::1", 5999, std::nullopt, "pw", 10, true, "tight"}));
  auto status = fresh_status();
  // 0xFF0D shows up as 65293 in the session log; down is passed as the byte 1.
  tidewell_core_fn_method_vncsession_key(ref(session), 0xFF0D, 1, &status);
  // 70000 does not fit in 16 bits and is expected unchanged at the session.
  tidewell_core_fn_method_vncsession_pointer(ref(session), 70000, 3, 1, &status);
  tidewell_core_fn_method_vncsession_scroll(ref(session), 1, 2, -3, 1, &status);
  tidewell_core_fn_method_vncsession_set_desktop_size(ref(session), 100, 10000, &status);
  tidewell_core_fn_method_vncsession_set_quality(ref(session), 9, &status);
  // Non-ASCII text must arrive at the session as the same string.
  tidewell_core_fn_method_vncsession_clipboard(ref(session), arg_text("Grüße"), &status);
  // Empty text still reaches the session, logged as "type_text " with its trailing space.
  tidewell_core_fn_method_vncsession_type_text(ref(session), arg_text(""), &status);
  tidewell_core_fn_method_vncsession_request_full_update(ref(session), &status);
  tidewell_core_fn_method_vncsession_send_ctrl_alt_del(ref(session), &status);
  // One status is shared by all nine calls and checked once here.
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(fake()->calls(), (std::vector<std::string>{
                                 "key 65293 1", "pointer 70000 3 1", "scroll 1 2 -3 1",
                                 "set_desktop_size 100 10000", "set_quality 9", "clipboard Grüße",
                                 "type_text ", "request_full_update", "send_ctrl_alt_del"}));

  EXPECT_EQ(take_value<vnc::VncStats>(tidewell_core_fn_method_vncsession_stats(ref(session), &status)),
            (vnc::VncStats{"Tight", 2.0, 0.5, 1024, 0.0}));
  fake()->frame = vnc::FrameUpdate{0, 0, 1, 1, 1, 1, {0, 0, 0, 0xFF}};
  EXPECT_EQ(take_bytes(tidewell_core_fn_method_vncsession_take_frame(ref(session), &status)),
            from_hex("0100000000000000000000000100000001000000010000000100000004000000FF"));
  // The frame was taken by the call before, so this call finds nothing left.
  EXPECT_EQ(take_bytes(tidewell_core_fn_method_vncsession_take_frame(ref(session), &status)),
            (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(status.code, 0);
  tidewell_core_fn_free_vncsession(session, &status);
}

// 2 and 5 are not accepted as Boolean bytes, so both calls are refused before the session is
// reached. Each refused call still releases its ref, which the final free proves by ending the
// session.
TEST_F(VncExports, UnreadableFlagsQueueNothingAndReleaseTheReference) {
  const auto session = open_session();
  auto status = fresh_status();
  tidewell_core_fn_method_vncsession_key(ref(session), 0x61, 2, &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Failed to convert arg 'down':\nunexpected byte for Boolean");
  // Reset because the previous call left code 2 and an error buffer that has already been taken.
  status = fresh_status();
  tidewell_core_fn_method_vncsession_scroll(ref(session), 0, 0, 1, 5, &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Failed to convert arg 'horizontal':\nunexpected byte for Boolean");
  EXPECT_TRUE(fake()->calls().empty());
  // Only the creator's reference is left: its release ends the session.
  tidewell_core_fn_free_vncsession(session, &status);
  EXPECT_TRUE(session_.expired());
}

TEST_F(VncExports, LastReleaseDisconnectsAndTheReceiverGoesWithTheLastHolder) {
  const auto session = open_session();
  auto status = fresh_status();
  // Clone returns the same number, so a handle is a counted reference: the first free leaves the
  // session untouched, and only the second, the last, calls disconnect.
  EXPECT_EQ(tidewell_core_fn_clone_vncsession(session, &status), session);
  // The session's task still runs and holds the receiver.
  std::shared_ptr<vnc::VncDelegate> task_hold = fake()->delegate;
  auto seen = fake();
  tidewell_core_fn_free_vncsession(session, &status);
  EXPECT_TRUE(seen->calls().empty());
  tidewell_core_fn_free_vncsession(session, &status);
  EXPECT_EQ(seen->calls(), (std::vector<std::string>{"disconnect"}));
  // seen is the last strong pointer to the fake; dropping it ends the session, yet the receiver
  // lives on in task_hold, so only its release frees handle 7 in the table.
  seen.reset();
  EXPECT_TRUE(session_.expired());
  EXPECT_TRUE(g_log.take().empty());
  task_hold.reset();
  EXPECT_EQ(g_log.take(), (std::vector<TableCall>{{"free", 7, {}}}));
}

// Events reach the table under handle 7, the receiver handle given at construction; the second
// event is decoded back to check the whole round trip.
TEST_F(VncExports, SessionEventsReachTheTableAndItsAnswersAreChecked) {
  const auto session = open_session();
  auto receiver = fake()->delegate;
  receiver->on_event(vnc::events::Bell{});
  receiver->on_event(vnc::events::Connected{1024, 768, "desk", "keine"});
  auto calls = g_log.take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (TableCall{"on_event", 7, {0, 0, 0, 6}}));
  EXPECT_EQ(read_whole<vnc::VncEvent>(calls[1].event),
            (vnc::VncEvent{vnc::events::Connected{1024, 768, "desk", "keine"}}));

  // The fault that a delivery ends in.
  const auto fault_of = [&receiver]() -> std::string {
    try {
      receiver->on_event(vnc::events::FrameReady{});
    } catch (const CallbackFault& e) {
      return e.what();
    }
    return "no fault";
  };
  // Code 1 is reported as an unexpected error and its text goes unused, while code 2 carries the
  // table's text into the fault.
  g_log.answer_code = 1;
  g_log.answer_text = "ignored";
  EXPECT_EQ(fault_of(), "Callback interface method returned unexpected error");
  g_log.answer_code = 2;
  g_log.answer_text = "receiver gone";
  EXPECT_EQ(fault_of(), "Callback interface failure: receiver gone");
  // With no table registered, delivery fails; only the start of the message is fixed.
  tidewell_core_fn_init_callback_vtable_vncdelegate(nullptr);
  EXPECT_EQ(fault_of().rfind("Foreign pointer not set.", 0), 0u);
  // Registered again before the session is freed, so that releasing the receiver can reach free in
  // the table.
  tidewell_core_fn_init_callback_vtable_vncdelegate(&kTable);
  receiver.reset();
  auto status = fresh_status();
  tidewell_core_fn_free_vncsession(session, &status);
  g_log.take();
}

// Calling the delegate's on_event export consumes the receiver handle. Handle 7 sees on_event and
// then free. The unreadable event value 10 is never delivered, yet handle 9 is still freed. A code
// 1 answer reaches the caller as code 2, and the handle is still freed last.
TEST_F(VncExports, EventExportDeliversThenFreesTheHandle) {
  auto status = fresh_status();
  tidewell_core_fn_method_vncdelegate_on_event(7, arg_bytes({0, 0, 0, 6}), &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(g_log.take(), (std::vector<TableCall>{{"on_event", 7, {0, 0, 0, 6}}, {"free", 7, {}}}));

  tidewell_core_fn_method_vncdelegate_on_event(9, arg_bytes({0, 0, 0, 10}), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Failed to convert arg 'event':\nInvalid VncEvent enum value: 10");
  EXPECT_EQ(g_log.take(), (std::vector<TableCall>{{"free", 9, {}}}));

  // A receiver that refuses the event: reported as an internal fault.
  g_log.answer_code = 1;
  status = fresh_status();
  tidewell_core_fn_method_vncdelegate_on_event(11, arg_bytes({0, 0, 0, 3}), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(take_text(status.error_buf), "Callback interface method returned unexpected error");
  // Only the last call is checked: on_event with the event comes before it.
  EXPECT_EQ(g_log.take().back(), (TableCall{"free", 11, {}}));
}

// Core-side handles for a receiver are counted: clone returns the same number, the first free
// keeps the ForeignDelegate alive, and the second drops it, which frees its foreign handle 5
// through the table.
TEST_F(VncExports, CoreSideReceiverHandlesCount) {
  auto holder = make_handle(std::shared_ptr<vnc::VncDelegate>(std::make_shared<ForeignDelegate>(5)));
  auto status = fresh_status();
  EXPECT_EQ(tidewell_core_fn_clone_vncdelegate(holder, &status), holder);
  tidewell_core_fn_free_vncdelegate(holder, &status);
  EXPECT_TRUE(g_log.take().empty());
  tidewell_core_fn_free_vncdelegate(holder, &status);
  EXPECT_EQ(g_log.take(), (std::vector<TableCall>{{"free", 5, {}}}));
}

TEST_F(VncExports, ForeignHandleIsANewHandleFromTheTable) {
  ForeignDelegate receiver(5);
  // foreign_handle asks the table to clone 5, and table_clone answers 7.
  EXPECT_EQ(receiver.foreign_handle(), std::optional<std::uint64_t>(7));
  EXPECT_EQ(g_log.take(), (std::vector<TableCall>{{"clone", 5, {}}}));

  tidewell_core_fn_init_callback_vtable_vncdelegate(nullptr);
  try {
    (void)receiver.foreign_handle();
    ADD_FAILURE() << "no fault without a table";
  } catch (const CallbackFault& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Foreign pointer not set.", 0), 0u);
  }
  tidewell_core_fn_init_callback_vtable_vncdelegate(&kTable);
  // The failed call reached no table function, and registering again logs nothing.
  EXPECT_TRUE(g_log.take().empty());
}

// The table is registered on one thread while sessions deliver on others.
TEST_F(VncExports, TableRegistrationRacesWithDelivery) {
  // Three threads deliver 200 bells each while the registrar keeps registering the same table; all
  // 600 deliveries must reach on_event, none lost to a registration in progress.
  const auto session = open_session();
  auto receiver = fake()->delegate;
  std::atomic<bool> stop{false};
  std::thread registrar([&] {
    while (!stop) tidewell_core_fn_init_callback_vtable_vncdelegate(&kTable);
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back([&] {
      for (int i = 0; i < 200; ++i) receiver->on_event(vnc::events::Bell{});
    });
  for (auto& s : senders) s.join();
  stop = true;
  registrar.join();
  // 3 senders times 200 events.
  EXPECT_EQ(g_log.take().size(), 600u);
  receiver.reset();
  auto status = fresh_status();
  tidewell_core_fn_free_vncsession(session, &status);
  g_log.take();
}

} // namespace
} // namespace tdw::ffi::testing
