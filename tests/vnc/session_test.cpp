/*
 * Tests VncSession against scripted RFB servers in which each test plays the server side byte by
 * byte. This lets it pin down the exact client messages, the order of events, and the session's
 * behaviour on malformed, hostile or failing peers. Helpers build server messages (send_update,
 * send_raw_rect) and find the session's own socket so that a write failure can be forced. Every
 * test creates a session that connects on its own and then waits on a VncEventRecorder. Scripted
 * servers synchronise with the test body through promises, so steps that would otherwise race
 * happen in a fixed order. The tests also cover memory limits: a screen too large to allocate, an
 * update flood, input the server never reads, and an oversized zlib block.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "ffi/call_frame.h"
#include "support/vnc_event_recorder.h"
#include "support/vnc_real_server.h"
#include "support/vnc_deflater.h"
#include "support/vnc_script_server.h"
#include "vnc/client_messages.h"
#include "vnc/large_block.h"
#include "vnc/session.h"
#include "vnc/socket_connection.h"
#include "vnc/writer_channel.h"

namespace tdw::vnc {
namespace {

using namespace std::chrono_literals;
using B = std::vector<std::uint8_t>;
using test::RfbPeer;
using test::RfbScriptServer;
using test::VncEventRecorder;

// Quality 10 is the default here, which the expected encoding lists in these tests depend on.
VncConfig loopback(std::uint16_t port) {
  VncConfig config;
  config.host = "127.0.0.1";
  config.port = port;
  config.quality = 10;
  return config;
}

// The descriptor of this process's socket connected to the given local port.
int client_socket_to(std::uint16_t port) {
  // Scans this process's open descriptors and keeps the last socket whose IPv4 peer port equals
  // the given port. It returns -1 when there is none.
  DIR* dir = ::opendir("/proc/self/fd");
  int found = -1;
  while (dirent* entry = ::readdir(dir)) {
    // atoi turns "." and ".." into 0, and the check fd > 2 skips those along with the standard
    // streams.
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (fd > 2 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port) {
      found = fd;
    }
  }
  ::closedir(dir);
  return found;
}

void send_update(RfbPeer& peer, std::uint16_t rects) {
  // The update header: message type 0 and one padding byte, followed by the rectangle count.
  peer.send(B{0, 0});
  peer.send_u16(rects);
}

void send_raw_rect(RfbPeer& peer, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                   std::uint32_t colour) {
  peer.send_u16(x);
  peer.send_u16(y);
  peer.send_u16(w);
  peer.send_u16(h);
  // Encoding 0 is Raw. Each pixel follows as four bytes, lowest byte first, so 0x112233 is sent as
  // 0x33, 0x22, 0x11, 0.
  peer.send_u32(0);
  B pixels;
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
    pixels.insert(pixels.end(), {std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour >> 16), 0});
  peer.send(pixels);
}

template <typename T>
bool holds(const VncEvent& e) {
  return std::holds_alternative<T>(e);
}

TEST(VncSession, BeforeConnectingAnswersFromInitialState) {
  auto recorder = std::make_shared<VncEventRecorder>();
  // Nothing listens on a free port, so the connection is refused.
  auto session = VncSession::create(loopback(test::free_loopback_port()), recorder);
  EXPECT_EQ(session->stats(), VncStats{});
  auto first = session->take_frame();
  ASSERT_TRUE(first);
  // Before any server has answered, the framebuffer is a 1 × 1 opaque black pixel, and it is
  // delivered once.
  EXPECT_EQ(*first, (FrameUpdate{0, 0, 1, 1, 1, 1, B{0, 0, 0, 0xFF}}));
  EXPECT_FALSE(session->take_frame());
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->reason, "Verbindung abgelehnt – läuft dort ein VNC-Server?");
  EXPECT_FALSE(gone->auth_failed);
  // Operations after the end neither fail nor deliver anything.
  session->pointer(1, 2, 0);
  session->set_quality(3);
  session->disconnect();
  EXPECT_TRUE(recorder->quiet_for(100ms));
  EXPECT_EQ(recorder->events().size(), 1u);
}

TEST(VncSession, AddressText) {
  EXPECT_EQ(SocketConnection::address_text("fe80::1", 5900), "[fe80::1]:5900");
  EXPECT_EQ(SocketConnection::address_text("10.0.0.5", 5900), "10.0.0.5:5900");
}

TEST(VncSession, ConnectsSetsUpAndPacesUpdates) {
  std::promise<void> updates_done;
  std::promise<void> framed;
  auto framed_future = framed.get_future();
  std::promise<void> pointed;
  RfbScriptServer server([&](RfbPeer& peer) {
    // A 64 × 48 desktop named "Büro", with no authentication.
    EXPECT_FALSE(peer.accept_none_38(64, 48, "Büro"));
    EXPECT_EQ(peer.read_client_message(), msg_set_pixel_format());
    // The configured encoding "ZRLE" produces the same list as encodings(4, "zrle"), which uses
    // the configured quality 4.
    EXPECT_EQ(peer.read_client_message(), msg_set_encodings(encodings(4, std::string("zrle"))));
    EXPECT_EQ(peer.read_client_message(), msg_update_request(false, 64, 48));
    // Two updates before the viewer takes the frame: one frameReady.
    send_update(peer, 1);
    send_raw_rect(peer, 2, 3, 4, 5, 0x112233);
    EXPECT_EQ(peer.read_client_message(), msg_update_request(true, 64, 48));
    send_update(peer, 0);
    EXPECT_EQ(peer.read_client_message(), msg_update_request(true, 64, 48));
    updates_done.set_value();
    framed_future.wait();
    // LastRect ends the update early even though two rectangles were announced.
    send_update(peer, 2);
    // A rectangle header with zero position and size, whose encoding bytes form the LastRect
    // marker.
    peer.send(B{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x20});
    // The next update request and the pointer event race each other: the
    // viewer may act on frameReady before the session asks for more.
    std::vector<B> both{peer.read_client_message(), peer.read_client_message()};
    std::sort(both.begin(), both.end());
    // The pointer is sent as (70000, 7) below and is expected as x = 65535, so coordinates are
    // clamped to 16 bits.
    std::vector<B> want{msg_update_request(true, 64, 48), msg_pointer(65535, 7, 1)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(both, want);
    pointed.set_value();
    EXPECT_TRUE(peer.wait_closed());
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  VncConfig config = loopback(server.port());
  config.shared = false;
  config.quality = 4;
  config.encoding = "ZRLE";
  auto session = VncSession::create(config, recorder);

  auto connected = recorder->wait_for<events::Connected>();
  ASSERT_TRUE(connected);
  EXPECT_EQ(*connected, (events::Connected{64, 48, "Büro", "keine"}));
  updates_done.get_future().wait();
  ASSERT_TRUE(recorder->wait_for<events::FrameReady>());
  EXPECT_TRUE(recorder->quiet_for(100ms));
  EXPECT_EQ(recorder->count<events::FrameReady>(), 1u);
  EXPECT_EQ(recorder->count<events::Resized>(), 0u);

  // The whole framebuffer is dirty since the ServerInit resize.
  auto frame = session->take_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64u);
  EXPECT_EQ(frame->height, 48u);
  // The pixel at row 4, column 3 lies inside the rectangle, which covers x 2 to 5 and y 3 to 7.
  // Its four bytes sit at (4 × 64 + 3) × 4.
  const std::size_t inside = (4 * 64 + 3) * 4;
  // 0x112233 comes out as blue, green, red, then 0xFF alpha.
  EXPECT_EQ(B(frame->pixels.begin() + inside, frame->pixels.begin() + inside + 4), (B{0x33, 0x22, 0x11, 0xFF}));
  EXPECT_EQ(B(frame->pixels.begin(), frame->pixels.begin() + 4), (B{0, 0, 0, 0xFF}));

  VncStats stats = session->stats();
  // The encoding shown is the one that the last rectangle used, Raw here, not the ZRLE that was
  // requested.
  EXPECT_EQ(stats.encoding, "Raw");
  EXPECT_EQ(stats.updates_per_sec, 1.0);
  EXPECT_GT(stats.latency_ms, 0.0);
  // A lower bound made of the handshake pieces, the update header and the 4 × 5 × 4 = 80 bytes of
  // raw pixels.
  EXPECT_GT(stats.total_bytes, 12u + 2 + 4 + 24 + 4 + 4 * 5 * 4);

  framed.set_value();
  // The second FrameReady is only raised after the first frame has been taken, which shows that
  // frames are paced by the viewer.
  ASSERT_TRUE(recorder->wait_for<events::FrameReady>(20s, 1));
  session->pointer(70000, 7, 1);
  pointed.get_future().wait();
  session->disconnect();
  EXPECT_EQ(server.finish(), "");
  EXPECT_TRUE(recorder->quiet_for(200ms));
  EXPECT_EQ(recorder->count<events::Disconnected>(), 0u);
}

TEST(VncSession, ServerMessages) {
  RfbScriptServer server([&](RfbPeer& peer) {
    // A 8 × 8 desktop named "s" with no authentication, followed by reading the client's setup
    // messages. Many tests share this preamble.
    peer.accept_none_38(8, 8, "s");
    peer.read_setup();
    peer.send_u8(2);  // bell
    peer.send(B{3, 0, 0, 0});
    // A Latin-1 é is delivered as UTF-8, which the expectation below shows as "caf\xC3\xA9".
    peer.send_string("caf\xE9");  // Latin-1
    peer.send(B{3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFD, 1, 2, 3});  // extended clipboard: skipped
    // This message and the next three carry no event for the viewer. The five events expected
    // below are Connected, Bell, two Clipboard events and Disconnected, so the session must read
    // past each of them by its exact length.
    peer.send_u8(150);
    peer.send(B{248, 0, 0, 0, 0, 0, 0, 0, 0});
    // Two colour map entries starting at index 0, followed by 2 × 6 = 12 bytes of colour data.
    peer.send(B{1, 0, 0, 0, 0, 2});
    peer.send(B(12, 0xAB));
    peer.send(B{3, 0, 0, 0, 0, 0, 0, 0});  // empty clipboard
    // Message type 7 is unknown to the session, which ends the session with a protocol error that
    // names the type.
    peer.send_u8(7);
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Protokollfehler: unbekannte Server-Nachricht 7", false}));
  const auto all = recorder->events();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_TRUE(holds<events::Connected>(all[0]));
  EXPECT_TRUE(holds<events::Bell>(all[1]));
  EXPECT_EQ(std::get<events::Clipboard>(all[2]).text, "caf\xC3\xA9");
  EXPECT_EQ(std::get<events::Clipboard>(all[3]).text, "");
  EXPECT_EQ(server.finish(), "");
}

TEST(VncSession, ClipboardSizeLimit) {
  constexpr std::uint32_t kLimit = 10 * 1024 * 1024;
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(8, 8, "s");
    peer.read_setup();
    peer.send(B{3, 0, 0, 0});
    // Exactly the limit of 10 MiB is accepted and delivered. The next announcement, one byte more,
    // ends the session before any text is read.
    peer.send_string(std::string(kLimit, 'x'));
    peer.send(B{3, 0, 0, 0});
    peer.send_u32(kLimit + 1);
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->reason, "Protokollfehler: Zwischenablage zu groß");
  auto text = recorder->wait_for<events::Clipboard>(1s);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text.size(), kLimit);
}

TEST(VncSession, OperationsQueueExactMessages) {
  std::promise<std::vector<B>> received;
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(100, 50, "ops");
    peer.read_setup();
    std::vector<B> messages;
    // 29 messages in all: one count per call below, in the same order, with scroll by 0 adding
    // nothing.
    for (int i = 0; i < 1 + 6 + 1 + 2 + 8 + 6 + 1 + 1 + 2 + 1; ++i) messages.push_back(peer.read_client_message());
    received.set_value(messages);
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  ASSERT_TRUE(recorder->wait_for<events::Connected>());
  session->pointer(10, 20, 1);
  // Each click is a press and release of the wheel button while button 1 stays held. That gives
  // mask 9, then 1, repeated three times.
  session->scroll(10, 20, 3, false);  // 6 messages with the left button held
  session->pointer(10, 20, 0);
  // A horizontal scroll of -1 gives one press of mask 64 and a release.
  session->scroll(5, 6, -1, true);    // 2 messages
  // Keysyms follow the X11 rules: Latin-1 characters map to their own code, so Ä is 0xC4, while €
  // maps to 0x01000000 + U+20AC. Each character gives a down and an up message.
  session->type_text("a\tÄ€");        // 8 messages
  session->send_ctrl_alt_del();       // 6 messages
  session->set_desktop_size(100, 10000);
  session->clipboard("hé");
  session->set_quality(10);           // SetEncodings and a full update request
  session->scroll(0, 0, 0, false);    // nothing
  session->request_full_update();
  auto messages = received.get_future().get();
  std::size_t i = 0;
  EXPECT_EQ(messages[i++], msg_pointer(10, 20, 1));
  for (std::uint8_t mask : {9, 1, 9, 1, 9, 1}) EXPECT_EQ(messages[i++], msg_pointer(10, 20, mask)) << i;
  EXPECT_EQ(messages[i++], msg_pointer(10, 20, 0));
  EXPECT_EQ(messages[i++], msg_pointer(5, 6, 64));
  EXPECT_EQ(messages[i++], msg_pointer(5, 6, 0));
  for (std::uint32_t sym : {0x61u, 0xFF09u, 0xC4u, 0x010020ACu}) {
    EXPECT_EQ(messages[i++], msg_key(sym, true));
    EXPECT_EQ(messages[i++], msg_key(sym, false));
  }
  for (auto [sym, down] : std::vector<std::pair<std::uint32_t, bool>>{
           {0xFFE3, true}, {0xFFE9, true}, {0xFFFF, true}, {0xFFFF, false}, {0xFFE9, false}, {0xFFE3, false}})
    EXPECT_EQ(messages[i++], msg_key(sym, down));
  // The requested 100 × 10000 is sent as 320 × 8192, so width and height are clamped to a range.
  EXPECT_EQ(messages[i++], msg_set_desktop_size(320, 8192, 0));
  // Clipboard text goes out in Latin-1: type 6, three padding bytes, a length of 2, then 'h' and
  // 0xE9.
  EXPECT_EQ(messages[i++], (B{6, 0, 0, 0, 0, 0, 0, 2, 'h', 0xE9}));
  EXPECT_EQ(messages[i++], msg_set_encodings({1, 7, 16, 5, 0, -239, -223, -308, -224, -250}));
  EXPECT_EQ(messages[i++], msg_update_request(false, 100, 50));
  EXPECT_EQ(messages[i++], msg_update_request(false, 100, 50));
  // Dropping the last reference closes the connection, which ends the server's wait_closed.
  session.reset();  // the last release closes the session
  EXPECT_EQ(server.finish(), "");
}

TEST(VncSession, ScrollIsCappedAtTwentyClicks) {
  std::promise<std::vector<B>> received;
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(10, 10, "w");
    peer.read_setup();
    std::vector<B> messages;
    // 20 clicks of two messages each, plus the first message of the second call.
    for (int i = 0; i < 41; ++i) messages.push_back(peer.read_client_message());
    received.set_value(messages);
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  ASSERT_TRUE(recorder->wait_for<events::Connected>());
  session->scroll(1, 1, 100, false);
  // The minimum int32 must be clamped to 20 clicks without overflowing when it is negated. Those
  // clicks use mask 16, not the 8 used for positive amounts.
  session->scroll(1, 1, std::numeric_limits<std::int32_t>::min(), false);
  // A key event makes sure that there is traffic after the capped calls.
  session->key(0x20, true);
  auto messages = received.get_future().get();
  for (int i = 0; i < 40; i += 2) EXPECT_EQ(messages[std::size_t(i)], msg_pointer(1, 1, 8));
  // The 41st message is not a 21st click of the first call but the second call's first.
  EXPECT_EQ(messages[40], msg_pointer(1, 1, 16));
  session->disconnect();
  EXPECT_EQ(server.finish(), "");
}

TEST(VncSession, MissingCredentialsAreAlwaysReported) {
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.send("RFB 003.008\n");
    peer.read(12);
    // Offers one security type, 2, which needs a password, while the config has none.
    peer.send(B{1, 2});
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Zugangsdaten erforderlich", true}));
  const auto all = recorder->events();
  // CredentialsRequired comes first and then Disconnected, with the auth flag set, even though the
  // server never rejects anything itself.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(std::get<events::CredentialsRequired>(all[0]),
            (events::CredentialsRequired{false, "Der Server verlangt ein VNC-Passwort."}));
}

TEST(VncSession, RefusedPasswordIsReportedEvenAfterClose) {
  std::promise<void> closed;
  auto closed_future = closed.get_future();
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.send("RFB 003.008\n");
    peer.read(12);
    peer.send(B{1, 2});
    peer.read(1);
    // A 16-byte challenge; the client answers with 16 bytes.
    peer.send(B(16, 7));
    peer.read(16);
    // The security result is held back until the viewer has disconnected. The failure with reason
    // "Passwort falsch" that follows must still be reported as the only event.
    closed_future.wait();
    peer.send_u32(1);
    peer.send_string("Passwort falsch");
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  VncConfig config = loopback(server.port());
  config.password = "falsch";
  auto session = VncSession::create(config, recorder);
  std::this_thread::sleep_for(100ms);
  session->disconnect();
  closed.set_value();
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Anmeldung fehlgeschlagen: Passwort falsch", true}));
  EXPECT_EQ(recorder->events().size(), 1u);
}

TEST(VncSession, ServerClosingEndsTheSession) {
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(8, 8, "s");
    peer.read_setup();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Verbindung vom Server geschlossen", false}));
}

TEST(VncSession, ServerResettingTheConnectionEndsTheSessionWithAGermanReason) {
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(8, 8, "s");
    peer.read_setup();
    // Closing with a zero linger time sends a reset instead of the end of the data.
    const linger reset{1, 0};
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    peer.close();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Verbindung vom Server zurückgesetzt", false}));
  EXPECT_EQ(server.finish(), "");
}

TEST(VncSession, DisconnectWhileRunningOrHandshakingDeliversNothing) {
  for (bool in_handshake : {false, true}) {
    SCOPED_TRACE(in_handshake);
    std::promise<void> stopped;
    auto stopped_future = stopped.get_future();
    RfbScriptServer server([&](RfbPeer& peer) {
      // In the handshake case the server closes only after the viewer's disconnect, so the
      // resulting handshake failure must be suppressed.
      if (in_handshake) {
        stopped_future.wait();
        peer.close();  // the handshake then fails, after the close
        return;
      }
      peer.accept_none_38(8, 8, "s");
      peer.read_setup();
      EXPECT_TRUE(peer.wait_closed());
    });
    auto recorder = std::make_shared<VncEventRecorder>();
    auto session = VncSession::create(loopback(server.port()), recorder);
    if (!in_handshake) ASSERT_TRUE(recorder->wait_for<events::Connected>());
    else std::this_thread::sleep_for(100ms);
    // A disconnect the viewer asks for must add no events to those already recorded.
    const std::size_t before = recorder->events().size();
    session->disconnect();
    stopped.set_value();
    EXPECT_EQ(server.finish(), "");
    EXPECT_TRUE(recorder->quiet_for(200ms));
    EXPECT_EQ(recorder->events().size(), before);
  }
}

TEST(VncSession, WriterFailureEndsTheSessionWithItsReason) {
  std::promise<void> broken;
  auto broken_future = broken.get_future();
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(8, 8, "s");
    peer.read_setup();
    broken_future.wait();
    // Keep the connection open: the server neither sends nor closes, so only
    // the writer can notice the failure.
    peer.wait_closed(5000);
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  ASSERT_TRUE(recorder->wait_for<events::Connected>());
  const int fd = client_socket_to(server.port());
  ASSERT_GE(fd, 0);
  ::shutdown(fd, SHUT_WR);  // every further write of the session fails
  session->key(0x41, true);
  auto gone = recorder->wait_for<events::Disconnected>(5s);
  broken.set_value();
  ASSERT_TRUE(gone) << "the session ended silently";
  EXPECT_FALSE(gone->auth_failed);
  EXPECT_EQ(gone->reason, "Verbindung unterbrochen");
  server.finish();
}

// A receiver that fails in a way the session task does not report (a fault
// of the core API's callback, any exception that is no standard one) ends
// the task without a further event; the task still closes its connection,
// while the session object lives on.
TEST(VncSession, AReceiverFaultEndsTheTaskAndClosesItsConnection) {
  // Records every event and fails at the bell.
  class FailingAtBell final : public VncEventRecorder {
  public:
    explicit FailingAtBell(std::function<void()> fail) : fail_(std::move(fail)) {}
    // The event is recorded before the failure is raised, so the Bell shows up in the record while
    // nothing after it does.
    void on_event(VncEvent event) override {
      const bool bell = std::holds_alternative<events::Bell>(event);
      VncEventRecorder::on_event(std::move(event));
      if (bell) fail_();
    }

  private:
    std::function<void()> fail_;
  };
  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"callback fault", [] { throw ffi::Fault("Callback interface failure: no memory"); }},
      {"other exception", [] { throw 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<bool> closed;
    RfbScriptServer server([&](RfbPeer& peer) {
      peer.accept_none_38(8, 8, "s");
      peer.read_setup();
      peer.send_u8(2);  // Bell
      closed.set_value(peer.wait_closed());
    });
    auto recorder = std::make_shared<FailingAtBell>(c.fail);
    auto session = VncSession::create(loopback(server.port()), recorder);
    // The task must close its socket even though it stopped through an exception.
    EXPECT_TRUE(closed.get_future().get()) << "the connection stayed open";
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(recorder->events().size(), 2u);
    EXPECT_TRUE(holds<events::Connected>(recorder->events()[0]));
    EXPECT_TRUE(holds<events::Bell>(recorder->events()[1]));
  }
}

TEST(VncSession, HandshakeTimeLimit) {
  // The server accepts but sends nothing. The session must give up within 20 s with its own
  // time-limit reason.
  RfbScriptServer server([&](RfbPeer& peer) { peer.wait_closed(20000); });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>(20s);
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Protokollfehler: Server antwortet nicht", false}));
}

TEST(VncSession, OversizedDesktopIsAProtocolError) {
  RfbScriptServer server([&](RfbPeer& peer) {
    // A desktop of 65535 × 65535 must be refused before Connected is reported.
    peer.accept_none_38(65535, 65535, "huge");
    peer.wait_closed();
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->reason.rfind("Protokollfehler: ", 0), 0u) << gone->reason;
  EXPECT_EQ(recorder->count<events::Connected>(), 0u);
}

// Short memory: every allocation of a screen-sized block fails while this
// lives, as when the address space is used up.
struct NoScreenMemory {
  // Allocations of 64 MiB (67,108,864 bytes) or more fail. A 7680 × 4320 screen at four bytes a
  // pixel needs 132,710,400 bytes and fails, while 640 × 480 needs 1,228,800 bytes and fits.
  // Passing 0 turns the limit off again.
  NoScreenMemory() { large_block::fail_from_for_test(std::size_t{64} << 20); }
  ~NoScreenMemory() { large_block::fail_from_for_test(0); }
  NoScreenMemory(const NoScreenMemory&) = delete;
  NoScreenMemory& operator=(const NoScreenMemory&) = delete;
};

// A remote screen there is no memory for ends the session with a reason
// that names its size; the framebuffer keeps the size it had.
TEST(VncSession, AScreenWithoutMemoryEndsTheSessionWithItsSize) {
  struct Case {
    const char* name;
    std::uint16_t greeting_width, greeting_height;
    B change;  // one update that changes the size, after the setup
    std::uint32_t kept_width, kept_height;
  };
  // One rectangle at (0, 0) of 7680 × 4320 (0x1E00 × 0x10E0) whose encoding bytes mark a
  // DesktopSize change.
  B desktop_size{0, 0, 0, 1, 0, 0, 0, 0, 0x1E, 0x00, 0x10, 0xE0, 0xFF, 0xFF, 0xFF, 0x21};
  // The same size change with the ExtendedDesktopSize encoding. A count of one screen follows,
  // with padding, and the next line appends that screen: id 7 at (0, 0), 7680 × 4320, with no
  // flags.
  B extended{0, 0, 0, 1, 0, 0, 0, 0, 0x1E, 0x00, 0x10, 0xE0, 0xFF, 0xFF, 0xFE, 0xCC, 1, 0, 0, 0};
  extended.insert(extended.end(), {0, 0, 0, 7, 0, 0, 0, 0, 0x1E, 0x00, 0x10, 0xE0, 0, 0, 0, 0});
  const Case cases[] = {
      {"greeting", 7680, 4320, {}, 1, 1},
      {"DesktopSize", 640, 480, desktop_size, 640, 480},
      {"ExtendedDesktopSize", 640, 480, extended, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoScreenMemory short_of_memory;
    RfbScriptServer server([&](RfbPeer& peer) {
      peer.accept_none_38(c.greeting_width, c.greeting_height, "8K");
      if (!c.change.empty()) {
        peer.read_setup();
        peer.send(c.change);
      }
      peer.wait_closed();
    });
    auto recorder = std::make_shared<VncEventRecorder>();
    auto session = VncSession::create(loopback(server.port()), recorder);
    auto gone = recorder->wait_for<events::Disconnected>();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->reason, "Nicht genug Speicher für einen Bildschirm von 7680 × 4320");
    EXPECT_FALSE(gone->auth_failed);
    // Connected is only reported when the greeting's screen could be allocated.
    EXPECT_EQ(recorder->count<events::Connected>(), c.change.empty() ? 0u : 1u);
    EXPECT_EQ(recorder->count<events::Resized>(), 0u);
    const auto frame = session->take_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::pair(frame->fb_width, frame->fb_height), std::pair(c.kept_width, c.kept_height));
    EXPECT_EQ(server.finish(), "");
  }
}

// Hostile servers: neither a flood of updates, a server that stops reading,
// nor a zlib block that inflates without end makes the client's memory grow;
// each session ends with its reason.

TEST(VncSession, EmptyUpdateFloodFromAServerThatDoesNotReadEndsWithTheServer) {
  // Far more update requests than the socket buffers and the writer's queue
  // together hold, if each update were answered with one of its own.
  constexpr std::size_t kUpdates = 3'000'000;
  // Every empty update would prompt an update request of 10 bytes. 3,000,000 × 10 = 30 MB must
  // exceed three times the writer's queue limit, so a session that answered every update would
  // overflow.
  static_assert(kUpdates * 10 > 3 * WriterChannel::kQueueLimit);
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(64, 48, "flood");
    peer.read_setup();
    // Each empty update takes four bytes: type 0, padding and a rectangle count of 0.
    const B chunk(4 * 65536, 0);  // 65,536 empty updates
    for (std::size_t sent = 0; sent < kUpdates; sent += 65536) peer.send(chunk);
    // Close only after taking what the client sent, so that it sees the end
    // of the data rather than a reset.
    ::shutdown(peer.fd(), SHUT_WR);
    EXPECT_TRUE(peer.wait_closed(60000));
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  auto gone = recorder->wait_for<events::Disconnected>(120s);
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Verbindung vom Server geschlossen", false}));
  // The flood of updates raises only one FrameReady, because the viewer never takes the frame.
  EXPECT_EQ(recorder->count<events::FrameReady>(), 1u);
  EXPECT_EQ(server.finish(), "");
}

TEST(VncSession, InputThatTheServerNeverTakesEndsTheSessionOnceTheQueueIsFull) {
  std::promise<void> done;
  auto done_future = done.get_future();
  RfbScriptServer server([&](RfbPeer& peer) {
    peer.accept_none_38(64, 48, "deaf");
    peer.read_setup();
    // The script blocks here, so the server reads nothing more while its socket stays open.
    done_future.wait();  // reads nothing more
  });
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(loopback(server.port()), recorder);
  ASSERT_TRUE(recorder->wait_for<events::Connected>());
  // 16 bytes per character; stop well beyond the socket buffers and the queue.
  const std::string text(65536, 'x');
  std::optional<events::Disconnected> gone;
  // Up to 96 × 65536 characters, about 100 MB of key messages, fed in chunks, checking after each
  // chunk whether the session has given up.
  for (int i = 0; i < 96 && !gone; ++i) {
    session->type_text(text);
    gone = recorder->wait_for<events::Disconnected>(10ms);
  }
  if (!gone) gone = recorder->wait_for<events::Disconnected>(20s);
  done.set_value();
  ASSERT_TRUE(gone) << "input was queued without bound";
  // The session ends because its send queue is full, not because the write fails.
  EXPECT_EQ(*gone, (events::Disconnected{"Der Server nimmt keine Daten mehr an", false}));
  EXPECT_EQ(server.finish(), "");
}

TEST(VncSession, ZlibBlockInflatingBeyondItsRectangleEndsTheSession) {
  // A 2 x 2 rectangle (12 bytes of Tight data, so they come compressed)
  // whose block inflates to 64 MB.
  struct Case {
    const char* name;
    std::int32_t encoding;
    B head;  // what precedes the block's data
    B data;
  };
  B zrle_tiles{1, 0x10, 0x20, 0x30};
  // A single solid tile: subencoding 1 and a three-byte colour are all that a 2 × 2 rectangle
  // needs. Zeros then pad the block out to 64 MiB.
  zrle_tiles.resize(64 << 20, 0);
  B tight_pixels(64 << 20, 0x55);
  const Case cases[] = {{"zrle", 16, {}, zrle_tiles}, {"tight", 7, {0x00}, tight_pixels}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RfbScriptServer server([&](RfbPeer& peer) {
      peer.accept_none_38(64, 48, "bomb");
      peer.read_setup();
      vnc::testing::Deflater z;
      const B block = z.block(c.data);
      send_update(peer, 1);
      // A rectangle at (0, 0) of 2 × 2 pixels.
      peer.send(B{0, 0, 0, 0, 0, 2, 0, 2});
      peer.send_u32(static_cast<std::uint32_t>(c.encoding));
      peer.send(c.head);
      // ZRLE announces the compressed length as a 32-bit value, and Tight announces it in its own
      // compact form.
      if (c.encoding == 16) {
        peer.send_u32(static_cast<std::uint32_t>(block.size()));
      } else {  // Tight's compact length
        // Seven bits per byte, lowest first, with the high bit marking that another byte follows;
        // the third byte carries the rest. For example, 300 would be sent as 0xAC, 0x82, 0x00.
        peer.send(B{std::uint8_t((block.size() & 0x7F) | 0x80), std::uint8_t(((block.size() >> 7) & 0x7F) | 0x80),
                    std::uint8_t(block.size() >> 14)});
      }
      peer.send(block);
      peer.wait_closed();
    });
    auto recorder = std::make_shared<VncEventRecorder>();
    auto session = VncSession::create(loopback(server.port()), recorder);
    auto gone = recorder->wait_for<events::Disconnected>();
    ASSERT_TRUE(gone);
    // Both encodings must stop inflating as soon as the output exceeds what the rectangle can
    // hold, rather than inflating all 64 MiB.
    EXPECT_EQ(*gone, (events::Disconnected{"Protokollfehler: zlib: mehr Daten als das Rechteck fasst", false}));
    EXPECT_EQ(server.finish(), "");
  }
}

} // namespace
} // namespace tdw::vnc
