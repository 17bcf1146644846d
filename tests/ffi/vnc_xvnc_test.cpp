// A viewer session through the exports, with the real VNC client against
// Xvnc: events come through the registered callback table.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ffi/wire.h"
#include "ffi_test_util.h"
#include "support/vnc_real_server.h"

namespace tdw::ffi::testing {
namespace {

using namespace std::chrono_literals;

// What the table received, decoded.
struct Received {
  // Guards every field below; the table functions run on the session's threads, so tests read
  // events and freed only while holding it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<vnc::VncEvent> events;
  std::vector<std::uint64_t> freed;
  std::int8_t answer = 0; // the code on_event reports

  // Waits up to limit for pred to hold, rechecking after each notify from on_free or on_event;
  // false means the time ran out, which one test uses to show that nothing more arrived.
  template <class Pred>
  bool wait(Pred pred, std::chrono::milliseconds limit = 15s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return pred(*this); });
  }
  template <class E>
  bool has() const {
    for (const auto& e : events)
      if (std::holds_alternative<E>(e)) return true;
    return false;
  }
};

Received g_received;

void on_free(std::uint64_t handle) {
  std::lock_guard lock(g_received.mutex);
  g_received.freed.push_back(handle);
  g_received.changed.notify_all();
}
// Hands the handle back unchanged; these tests check only which handles are freed.
std::uint64_t on_clone(std::uint64_t handle) { return handle; }
// Decodes the event before taking the lock, then reports answer as the call's code, so a test can
// make every delivery fail.
void on_event(std::uint64_t, TidewellCoreBuffer event, void*, TidewellCoreCallStatus* status) {
  auto value = read_whole<vnc::VncEvent>(take_bytes(event));
  std::lock_guard lock(g_received.mutex);
  g_received.events.push_back(std::move(value));
  status->code = g_received.answer;
  g_received.changed.notify_all();
}
const TidewellCoreVncDelegateVTable kXvncTable{&on_free, &on_clone, &on_event};

class XvncThroughExports : public ::testing::Test {
 protected:
  // Cleared under the lock because the table functions may run on other threads.
  void SetUp() override {
    {
      std::lock_guard lock(g_received.mutex);
      g_received.events.clear();
      g_received.freed.clear();
      g_received.answer = 0;
    }
    tidewell_core_fn_init_callback_vtable_vncdelegate(&kXvncTable);
  }
  void TearDown() override { tidewell_core_fn_init_callback_vtable_vncdelegate(nullptr); }

  // The config gives the server's loopback port and no password; the receiver handle passed here
  // is the one later expected in freed.
  static std::uint64_t open(const tdw::test::VncTestServer& server, std::uint64_t receiver) {
    auto status = fresh_status();
    const auto session = tidewell_core_fn_constructor_vncsession_new(
        arg_value(vnc::VncConfig{"127.0.0.1", server.port(), std::nullopt, std::nullopt, 10, true,
                                 std::nullopt}),
        receiver, &status);
    EXPECT_EQ(status.code, 0);
    return session;
  }
};

TEST_F(XvncThroughExports, ConnectedAndFrameReadyReachTheTable) {
  tdw::test::VncTestServer server({});
  ASSERT_TRUE(server.ok()) << server.reason();
  const auto session = open(server, 21);
  // The test expects the first event delivered to be Connected.
  ASSERT_TRUE(g_received.wait([](const Received& r) { return r.has<vnc::events::FrameReady>(); }));
  {
    std::lock_guard lock(g_received.mutex);
    const auto* connected = std::get_if<vnc::events::Connected>(&g_received.events.front());
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->width, 320u);
    EXPECT_EQ(connected->height, 240u);
    EXPECT_EQ(connected->security, "keine");
  }

  auto status = fresh_status();
  const auto frame = take_value<std::optional<vnc::FrameUpdate>>(
      tidewell_core_fn_method_vncsession_take_frame(tidewell_core_fn_clone_vncsession(session, &status), &status));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->fb_width, 320u);
  EXPECT_EQ(frame->fb_height, 240u);
  // Four bytes per pixel of the updated rectangle.
  EXPECT_EQ(frame->pixels.size(), std::size_t{frame->width} * frame->height * 4);
  const auto stats = take_value<vnc::VncStats>(
      tidewell_core_fn_method_vncsession_stats(tidewell_core_fn_clone_vncsession(session, &status), &status));
  EXPECT_GT(stats.total_bytes, 0u);

  // Disconnect and then free; receiver 21 is released only after the session's tasks end, hence
  // the wait below.
  tidewell_core_fn_method_vncsession_disconnect(tidewell_core_fn_clone_vncsession(session, &status), &status);
  tidewell_core_fn_free_vncsession(session, &status);
  EXPECT_EQ(status.code, 0);
  // The receiver is released once the session's tasks have ended.
  ASSERT_TRUE(g_received.wait([](const Received& r) { return !r.freed.empty(); }));
  std::lock_guard lock(g_received.mutex);
  EXPECT_EQ(g_received.freed, (std::vector<std::uint64_t>{21}));
}

TEST_F(XvncThroughExports, ReceiverAnsweringAnErrorEndsTheSessionWithoutFurtherEvents) {
  tdw::test::VncTestServer server({});
  ASSERT_TRUE(server.ok()) << server.reason();
  // With answer 1 every delivery reports an error, so the session must stop after its first event.
  g_received.answer = 1;
  const auto session = open(server, 23);
  ASSERT_TRUE(g_received.wait([](const Received& r) { return !r.events.empty(); }));
  // Neither frameReady nor disconnected follows.
  EXPECT_FALSE(g_received.wait([](const Received& r) { return r.events.size() > 1; }, 1500ms));
  auto status = fresh_status();
  tidewell_core_fn_free_vncsession(session, &status);
  ASSERT_TRUE(g_received.wait([](const Received& r) { return !r.freed.empty(); }));
  std::lock_guard lock(g_received.mutex);
  ASSERT_EQ(g_received.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<vnc::events::Connected>(g_received.events[0]));
  EXPECT_EQ(g_received.freed, (std::vector<std::uint64_t>{23}));
}

} // namespace
} // namespace tdw::ffi::testing
