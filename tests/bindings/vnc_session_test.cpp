// VncSession and the viewer's callback table over the real export layer with
// a recording session in place of the VNC client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <utility>

#include "bindings_test_util.h"
#include "buffers.h"
#include "call_status.h"
#include "core_functions.h"
#include "ffi/factories.h"
#include "ffi/foreign_delegate.h"
#include "support/vnc_script_server.h"
#include "tidewell/vnc_session.h"
#include "vnc/large_block.h"
#include "vnc_delegate_table.h"

namespace tdw::bindings::testing {
namespace {

// The core's side of one session: records every operation as text.
class RecordingSession final : public ffi::ViewerSession {
 public:
  explicit RecordingSession(std::shared_ptr<tdw::vnc::VncDelegate> delegate)
      : receiver(std::move(delegate)) {}

  void clipboard(const std::string& text) override { record("clipboard " + text); }
  void disconnect() override { record("disconnect"); }
  void key(std::uint32_t keysym, bool down) override {
    record("key " + std::to_string(keysym) + (down ? " down" : " up"));
  }
  void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) override {
    record("pointer " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons));
  }
  void request_full_update() override { record("request_full_update"); }
  void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) override {
    record("scroll " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(steps) +
           (horizontal ? " horizontal" : " vertical"));
  }
  void send_ctrl_alt_del() override { record("send_ctrl_alt_del"); }
  void set_desktop_size(std::uint32_t width, std::uint32_t height) override {
    record("set_desktop_size " + std::to_string(width) + " " + std::to_string(height));
  }
  void set_quality(std::uint8_t quality) override { record("set_quality " + std::to_string(quality)); }
  tdw::vnc::VncStats stats() override { return {"Tight", 2.0, 0.5, 1024, 3.25}; }
  bool copy_frame(tdw::vnc::FrameSink& sink) override {
    record("take_frame");
    const auto taken = std::exchange(frame, std::nullopt);
    if (!taken) return false;
    const std::span<std::uint8_t> room = sink.pixels_for(
        {taken->x, taken->y, taken->width, taken->height, taken->fb_width, taken->fb_height});
    std::copy(taken->pixels.begin(), taken->pixels.end(), room.begin());
    room_ = room.data();
    return true;
  }
  // Where the last frame's pixels were written on the core's side.
  const std::uint8_t* room() const { return room_; }
  void type_text(const std::string& text) override { record("type_text " + text); }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::shared_ptr<tdw::vnc::VncDelegate> receiver;
  std::optional<tdw::vnc::FrameUpdate> frame;

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
  const std::uint8_t* room_ = nullptr;
};

// Keeps the events it gets, in order.
class RecordingReceiver final : public VncDelegate {
 public:
  void on_event(VncEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<VncEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<VncEvent> events_;
};

class VncSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ffi::set_vnc_session_factory_for_test(
        [this](tdw::vnc::VncConfig config, std::shared_ptr<tdw::vnc::VncDelegate> receiver) {
          configs_.push_back(config);
          auto session = std::make_shared<RecordingSession>(std::move(receiver));
          sessions_.push_back(session);
          return session;
        });
  }
  void TearDown() override { ffi::set_vnc_session_factory_for_test(nullptr); }

  std::vector<tdw::vnc::VncConfig> configs_;
  // The core's sessions; the core holds them too while the bindings' objects live.
  std::vector<std::weak_ptr<RecordingSession>> sessions_;
};

const VncConfig kConfig{"::1", 5999, std::nullopt, "pw", 10, true, "tight"};

TEST_F(VncSessionTest, ReceiverStaysLentUntilTheCoreLetsGo) {
  const auto receiver = std::make_shared<RecordingReceiver>();
  const std::size_t before = receiver_handle_map().size();
  auto first = VncSession::create(kConfig, receiver);
  auto second = VncSession::create(kConfig, receiver);
  ASSERT_EQ(configs_.size(), 2u);
  EXPECT_EQ(configs_[0], (tdw::vnc::VncConfig{"::1", 5999, std::nullopt, "pw", 10, true, "tight"}));
  EXPECT_EQ(receiver_handle_map().size(), before + 2);
  EXPECT_EQ(receiver.use_count(), 3);

  // Releasing a session closes it; with the core's last reference the
  // receiver's handle is freed.
  first.reset();
  EXPECT_TRUE(sessions_[0].expired());
  EXPECT_EQ(receiver_handle_map().size(), before + 1);
  second.reset();
  EXPECT_EQ(receiver_handle_map().size(), before);
  EXPECT_EQ(receiver.use_count(), 1);
}

TEST_F(VncSessionTest, OperationsReachTheSession) {
  auto session = VncSession::create(kConfig, std::make_shared<RecordingReceiver>());
  auto core_side = sessions_.at(0).lock();
  session->clipboard("Grüße");
  session->key(0xFF0D, true);
  session->pointer(10, 20, 4);
  session->request_full_update();
  session->scroll(1, 2, -35, true);
  session->send_ctrl_alt_del();
  session->set_desktop_size(100, 10000);
  session->set_quality(3);
  session->type_text("");
  EXPECT_EQ(session->stats(), (VncStats{"Tight", 2.0, 0.5, 1024, 3.25}));
  EXPECT_EQ(session->take_frame(), std::nullopt);
  core_side->frame = tdw::vnc::FrameUpdate{0, 0, 1, 1, 2, 2, {1, 2, 3, 255}};
  const std::optional<FrameUpdate> frame = session->take_frame();
  EXPECT_EQ(frame, (FrameUpdate{0, 0, 1, 1, 2, 2, {1, 2, 3, 255}}));
  // The pixels are where the core wrote them: nothing copied them again.
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels.data(), core_side->room());
  session->disconnect();
  session->disconnect();
  EXPECT_EQ(core_side->calls(),
            (std::vector<std::string>{"clipboard Grüße", "key 65293 down", "pointer 10 20 4",
                                      "request_full_update", "scroll 1 2 -35 horizontal",
                                      "send_ctrl_alt_del", "set_desktop_size 100 10000",
                                      "set_quality 3", "type_text ", "take_frame", "take_frame",
                                      "disconnect", "disconnect"}));
}

// Without memory for a frame the core answers take_frame with an error that
// names the remote screen; the bindings raise it instead of stopping the
// process, and the session goes on answering.
TEST_F(VncSessionTest, TakeFrameWithoutMemoryRaisesTheCoreError) {
  auto session = VncSession::create(kConfig, std::make_shared<RecordingReceiver>());
  auto core_side = sessions_.at(0).lock();
  core_side->frame = tdw::vnc::FrameUpdate{0, 0, 64, 64, 7680, 4320, std::vector<std::uint8_t>(64 * 64 * 4, 7)};
  tdw::vnc::large_block::fail_from_for_test(64 * 64 * 4);
  try {
    (void)session->take_frame();
    ADD_FAILURE() << "no error";
  } catch (const CoreError& error) {
    EXPECT_EQ(error, CoreError(ErrorKind::Config, "Nicht genug Speicher für einen Bildschirm von 7680 × 4320"));
  }
  tdw::vnc::large_block::fail_from_for_test(0);
  core_side->frame = tdw::vnc::FrameUpdate{0, 0, 1, 1, 2, 2, {1, 2, 3, 255}};
  EXPECT_EQ(session->take_frame(), (FrameUpdate{0, 0, 1, 1, 2, 2, {1, 2, 3, 255}}));
  EXPECT_EQ(session->stats(), (VncStats{"Tight", 2.0, 0.5, 1024, 3.25}));
}

TEST_F(VncSessionTest, EventsArriveInOrder) {
  const auto receiver = std::make_shared<RecordingReceiver>();
  auto session = VncSession::create(kConfig, receiver);
  auto core_receiver = sessions_.at(0).lock()->receiver;
  namespace ev = tdw::vnc::events;
  std::thread([&] {
    core_receiver->on_event(ev::Connected{1024, 768, "desk", "VNC-Passwort"});
    core_receiver->on_event(ev::Resized{800, 600});
    core_receiver->on_event(ev::FrameReady{});
    core_receiver->on_event(ev::Cursor{1, 1, 0, 0, {1, 2, 3, 4}});
    core_receiver->on_event(ev::Clipboard{"ä"});
    core_receiver->on_event(ev::Bell{});
    core_receiver->on_event(ev::CredentialsRequired{true, "Benutzername und Passwort"});
    core_receiver->on_event(ev::Disconnected{"Zugangsdaten erforderlich", true});
  }).join();
  EXPECT_EQ(receiver->events(),
            (std::vector<VncEvent>{event::Connected{1024, 768, "desk", "VNC-Passwort"},
                                   event::Resized{800, 600}, event::FrameReady{},
                                   event::Cursor{1, 1, 0, 0, {1, 2, 3, 4}}, event::Clipboard{"ä"},
                                   event::Bell{},
                                   event::CredentialsRequired{true, "Benutzername und Passwort"},
                                   event::Disconnected{"Zugangsdaten erforderlich", true}}));
}

// The callback table's on_event as the core calls it: a failure is reported
// with code 2 and its text, the receiver is not called, and the event buffer
// is given back on every path (the leak checker watches).
std::string deliver(std::uint64_t handle, const std::vector<std::uint8_t>& event) {
  TidewellCoreCallStatus status{0, {0, 0, nullptr}};
  std::uint8_t slot = 0;
  vnc_delegate_callback_table().on_event(handle, buffer_from_bytes(event), &slot, &status);
  EXPECT_EQ(slot, 0);
  if (status.code == 0) return "ok";
  EXPECT_EQ(status.code, 2);
  return std::to_string(status.code) + " " + lift_text(status.error_buf);
}

class ThrowingReceiver final : public VncDelegate {
 public:
  void on_event(VncEvent) override { throw std::runtime_error("viewer gone"); }
};

TEST_F(VncSessionTest, BadEventsReportCodeTwo) {
  const auto receiver = std::make_shared<RecordingReceiver>();
  const std::uint64_t handle = receiver_handle_map().insert(receiver);
  EXPECT_EQ(deliver(handle, golden("event_bell")), "ok");
  EXPECT_EQ(deliver(handle, from_hex("0000000A")), "2 Raw enum value doesn't match any cases");
  EXPECT_EQ(deliver(handle, from_hex("0000000300")),
            "2 The buffer still has data after lifting its containing value");
  EXPECT_EQ(deliver(2, golden("event_bell")),
            "2 The object in the handle map has been dropped already");
  EXPECT_EQ(deliver(handle + 2, golden("event_bell")),
            "2 The object in the handle map has been dropped already");
  EXPECT_EQ(receiver->events(), std::vector<VncEvent>{event::Bell{}});

  const std::uint64_t throwing = receiver_handle_map().insert(std::make_shared<ThrowingReceiver>());
  EXPECT_EQ(deliver(throwing, golden("event_frame_ready")), "2 viewer gone");

  // The core's side turns code 2 into the end of the session's task.
  auto core_side = std::make_shared<ffi::ForeignDelegate>(throwing);
  try {
    core_side->on_event(tdw::vnc::events::Bell{});
    ADD_FAILURE();
  } catch (const ffi::CallbackFault& fault) {
    EXPECT_STREQ(fault.what(), "Callback interface failure: viewer gone");
  }
  core_side.reset(); // frees `throwing`
  vnc_delegate_callback_table().free(handle);
}

// Every event of this size and more fails to lift while this lives.
struct NoEventMemory {
  explicit NoEventMemory(std::size_t from) { fail_event_lifts_from_for_test(from); }
  ~NoEventMemory() { fail_event_lifts_from_for_test(0); }
  NoEventMemory(const NoEventMemory&) = delete;
  NoEventMemory& operator=(const NoEventMemory&) = delete;
};

// A core that is short of memory: it cannot make a buffer, and answers as
// its call frame does then, with code 2 and the fault's text.
TidewellCoreBuffer no_buffer(TidewellCoreBytes, TidewellCoreCallStatus* status) {
  static constexpr std::string_view kText = "std::bad_alloc";
  status->error_buf = linked_core_functions().buffer_from_bytes(
      {static_cast<std::int32_t>(kText.size()), reinterpret_cast<const std::uint8_t*>(kText.data())}, status);
  status->code = 2;
  return {0, 0, nullptr};
}

// When the core cannot make the buffer for a failure's text either, on_event
// still answers code 2, without a text, and the process goes on; the event
// buffer and the core's own error text are given back (the leak checker
// watches).
TEST_F(VncSessionTest, AFailureWithoutMemoryForItsTextIsReportedWithoutText) {
  const auto receiver = std::make_shared<RecordingReceiver>();
  const std::uint64_t handle = receiver_handle_map().insert(receiver);
  const std::uint64_t throwing = receiver_handle_map().insert(std::make_shared<ThrowingReceiver>());
  struct Case {
    const char* what;
    std::uint64_t handle;
    std::vector<std::uint8_t> event;
  };
  const Case cases[] = {
      {"unknown handle", handle + 4, golden("event_bell")},
      {"unreadable event", handle, from_hex("0000000A")},
      {"no memory for the event", handle, golden("event_bell")},
      {"receiver fails", throwing, golden("event_bell")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TidewellCoreBuffer event = buffer_from_bytes(c.event);
    CoreFunctions short_of_memory = linked_core_functions();
    short_of_memory.buffer_from_bytes = &no_buffer;
    std::optional<NoEventMemory> no_event_memory;
    if (std::string_view(c.what) == "no memory for the event") no_event_memory.emplace(1);
    set_core_functions_for_test(&short_of_memory);
    TidewellCoreCallStatus status = fresh_status();
    std::uint8_t slot = 0;
    vnc_delegate_callback_table().on_event(c.handle, event, &slot, &status);
    set_core_functions_for_test(nullptr);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(status.error_buf.data, nullptr);
    EXPECT_EQ(status.error_buf.len, 0u);
    EXPECT_EQ(slot, 0);
  }
  // Without memory for the event the receiver still hears the end.
  EXPECT_EQ(receiver->events(),
            (std::vector<VncEvent>{event::Disconnected{"Nicht genug Speicher für die Daten des Servers", false}}));
  vnc_delegate_callback_table().free(handle);
  vnc_delegate_callback_table().free(throwing);
}

// A real session whose event the bindings have no memory to lift: the
// receiver hears the end, and the core's task closes its connection to the
// server while the session and its receiver are still there.
TEST(VncSessionEnd, AnEventWithoutMemoryClosesTheConnection) {
  const std::string clipboard(64 * 1024, 'x');
  std::promise<bool> closed;
  test::RfbScriptServer server([&](test::RfbPeer& peer) {
    peer.accept_none_38(8, 8, "s");
    peer.read_setup();
    peer.send(std::vector<std::uint8_t>{3, 0, 0, 0});  // ServerCutText
    peer.send_string(clipboard);
    closed.set_value(peer.wait_closed());
  });
  const NoEventMemory short_of_memory(clipboard.size());
  const auto receiver = std::make_shared<RecordingReceiver>();
  auto session = VncSession::create(VncConfig{"127.0.0.1", server.port(), std::nullopt, std::nullopt, 10, true,
                                              std::nullopt},
                                    receiver);
  EXPECT_TRUE(closed.get_future().get()) << "the connection stayed open";
  EXPECT_EQ(server.finish(), "");
  const std::vector<VncEvent> events = receiver->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<event::Connected>(events[0]));
  EXPECT_EQ(events[1], VncEvent(event::Disconnected{"Nicht genug Speicher für die Daten des Servers", false}));
}

TEST_F(VncSessionTest, FreeAndCloneOfHandles) {
  const auto receiver = std::make_shared<RecordingReceiver>();
  const std::uint64_t handle = receiver_handle_map().insert(receiver);
  const std::uint64_t copy = vnc_delegate_callback_table().clone(handle);
  EXPECT_NE(copy, handle);
  EXPECT_EQ(copy % 2, 1u);
  vnc_delegate_callback_table().free(handle);
  EXPECT_EQ(receiver.use_count(), 2);
  vnc_delegate_callback_table().free(copy);
  EXPECT_EQ(receiver.use_count(), 1);

  ::testing::internal::CaptureStdout();
  vnc_delegate_callback_table().free(copy);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::HasSubstr("free got unknown handle " + std::to_string(copy)));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(vnc_delegate_callback_table().clone(copy),
               "clone got a handle that is not in the receiver map");
}

} // namespace
} // namespace tdw::bindings::testing
