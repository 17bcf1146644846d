// The viewer window and its session on the offscreen platform with recording
// sessions: events and phases, stale events of a replaced session, the open
// windows (one per device), the statistics text, the first window size,
// clipboard exchange with its echo guard, credentials, the overlay's buttons
// and the toolbar.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "kit/style.h"
#include "model/main_thread.h"
#include "support/model_fixture.h"
#include "viewer/fake_vnc_session.h"
#include "viewer/picture_memory.h"
#include "viewer/viewer_session.h"
#include "viewer/viewer_texts.h"
#include "viewer/viewer_window.h"
#include "viewer/viewer_windows.h"
#include "viewer/vnc_canvas_view.h"
#include "viewer/vnc_overlay.h"
#include "viewer/vnc_toolbar.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::FakeSessions;
using Calls = std::vector<std::string>;
namespace ev = bn::event;

// Fixture for the viewer tests. It sets the settings the sessions start from, and wires the window
// registry to the fake session factory. It also empties the clipboard, because a connect sends the
// local clipboard to the remote side and would otherwise carry text left over from an earlier
// test.
class ViewerTest : public testing::ModelTest {
 protected:
  ViewerTest() {
    // The first test checks that quality 7 reaches the session config, and the toolbar test checks
    // that "Ausgewogen" is ticked for it. A later test changes the quality afterwards through
    // model().setSettings.
    core().settings_value.vnc_quality = 7;
    core().settings_value.vnc_scale_to_fit = true;
    core().settings_value.vnc_command_as_ctrl = true;
    model();
    // From here on, ViewerWindows::open builds its sessions from the same FakeSessions that the
    // tests inspect through sessions.made and sessions.last().
    ViewerWindows::setWiringForTest(sessions.factory(), nullptr);
    QGuiApplication::clipboard()->clear();
  }
  ~ViewerTest() override {
    // Registry windows are closed while the fake factory is still wired, before the wiring is
    // cleared and before the test's own viewer is destroyed.
    ViewerWindows::closeAllForTest();
    ViewerWindows::setWiringForTest(nullptr, nullptr);
    viewer_.reset();
    // Runs whatever is still posted, such as queued events or deferred deletes, so that none of it
    // spills into the next test.
    drainEvents();
  }

  // A viewer of its own (not in the registry), connected.
  ViewerWindow& viewer(std::optional<std::string> username = std::nullopt,
                       std::chrono::milliseconds blocked_wait = std::chrono::seconds(10)) {
    // Each call replaces the previous viewer_, so a loop over cases gets a fresh window and a
    // fresh fake session each time. The Target gives the shown name, host, port, optional user
    // name, a second optional and the device key "hs/1". The Wiring gives the factory, the
    // main-thread executor and blocked_wait, which is how long a turned-away viewer waits before
    // it retries.
    viewer_ = std::make_unique<ViewerWindow>(
        model(), ViewerSession::Target{"Mac mini", "10.0.0.5", 5900, username, std::nullopt, "hs/1"},
        ViewerSession::Wiring{sessions.factory(), mainThreadExecutor(), blocked_wait});
    // The window is shown before connecting, so that the overlay's isVisible checks report real
    // visibility.
    viewer_->show();
    // Creates the first fake session, which then becomes sessions.last().
    viewer_->session().connectSession();
    return *viewer_;
  }
  // Hands an event to one made session and then drains the main thread so the viewer has handled
  // it. The index selects among sessions.made when tests hold more than one session.
  void deliver(const bn::VncEvent& event, std::size_t index = SIZE_MAX) {
    // Tests that need events to pile up call sessions.deliver directly, and call drainEvents once
    // at the end.
    sessions.deliver(event, index);
    drainEvents();
  }

  FakeSessions sessions;
  std::unique_ptr<ViewerWindow> viewer_;
};

TEST_F(ViewerTest, EventsDriveThePhaseTheTitleAndTheCanvas) {
  ViewerWindow& v = viewer();
  const bn::VncConfig& config = sessions.last().config;
  EXPECT_EQ(config.host, "10.0.0.5");
  EXPECT_EQ(config.port, 5900);
  EXPECT_EQ(config.quality, 7);
  // The config is shared, and no encoding is chosen up front.
  EXPECT_TRUE(config.shared);
  EXPECT_FALSE(config.encoding);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Mac mini — VNC · 10.0.0.5"));
  // The viewer starts in Connecting, with the overlay showing the host and port, and the
  // statistics timer running.
  EXPECT_TRUE(std::holds_alternative<phase::Connecting>(v.session().state().phase()));
  EXPECT_TRUE(v.overlay().isVisible());
  EXPECT_EQ(v.overlay().connectingLabel()->text(), QStringLiteral("Verbinde mit 10.0.0.5:5900 …"));
  EXPECT_TRUE(v.session().statsTimerActive());

  // Connected carries width, height, a name and a security text. In the subtitle, "keine" reads as
  // "ohne Passwort".
  deliver(ev::Connected{1920, 1080, "Desk", "keine"});
  EXPECT_TRUE(std::holds_alternative<phase::Connected>(v.session().state().phase()));
  EXPECT_FALSE(v.overlay().isVisible());
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 1920×1080 · ohne Passwort"));
  EXPECT_EQ(v.canvas().fbSize(), QSize(1920, 1080));

  // The frame is x, y, width and height of the rectangle, then the full screen size (1920×1080),
  // then the pixel bytes. The bytes land in the image as blue, green, red, alpha: 0x10 becomes the
  // blue and 0x30 the red of 0xFF302010.
  sessions.last().frames.push_back({0, 0, 1, 1, 1920, 1080, {0x10, 0x20, 0x30, 0xFF}});
  deliver(ev::FrameReady{});
  EXPECT_EQ(v.canvas().image().pixel(0, 0), 0xFF302010u);

  // A resize rebuilds the canvas at 1280×720. The subtitle now shows only the size and no longer
  // the security part.
  deliver(ev::Resized{1280, 720});
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 1280×720"));
  EXPECT_EQ(v.canvas().fbSize(), QSize(1280, 720));

  // The fields are width, height, hotspot x and hotspot y, then the pixels: 2 × 2 pixels × 4 bytes
  // = 16 bytes. A shape with pixels gives a bitmap cursor, and a zero-sized one hides the cursor.
  deliver(ev::Cursor{2, 2, 1, 1, std::vector<std::uint8_t>(16, 0xFF)});
  EXPECT_EQ(v.canvas().cursor().shape(), Qt::BitmapCursor);
  deliver(ev::Cursor{0, 0, 0, 0, {}});
  EXPECT_EQ(v.canvas().cursor().shape(), Qt::BlankCursor);

  // The first three values are the encoding, frames per second and kbit/s. 12.5 fps shows as 13,
  // and 2345.6 kbit/s shows as 2.3 Mbit/s.
  sessions.last().stats_value = {"Tight", 12.5, 2345.6, 1, 1};
  v.session().updateStats();
  EXPECT_EQ(v.toolbar().statsField()->text(), QStringLiteral("Tight · 13 fps · 2.3 Mbit/s"));

  // The second field tells whether authentication failed. Here it did not, so this is a plain end.
  deliver(ev::Disconnected{"Verbindung getrennt", false});
  EXPECT_EQ(v.session().state().phase(), ViewerPhase(phase::Disconnected{QStringLiteral("Verbindung getrennt")}));
  EXPECT_TRUE(v.overlay().isVisible());
  EXPECT_EQ(v.overlay().headingLabel()->text(), QStringLiteral("Verbindung beendet"));
  // Once ended, the timer stops and the canvas lets go of the session, even though the session
  // object is kept.
  EXPECT_FALSE(v.session().statsTimerActive());
  EXPECT_FALSE(v.canvas().hasSession());
  EXPECT_NE(v.session().vnc(), nullptr); // the ended session stays until the next connect
  // Statistics stay as they were once the connection has ended.
  sessions.last().stats_value = {"Raw", 1, 1, 1, 1};
  v.session().updateStats();
  // updateStats reads nothing new after the end, so the text from before the disconnect stays.
  EXPECT_EQ(v.session().state().stats(), QStringLiteral("Tight · 13 fps · 2.3 Mbit/s"));
}

// How a Disconnected is shown depends on whether authentication failed and whether the server had
// asked for credentials before. A refused login reopens the form, and the target's user name
// decides whether the form asks for one. A plain end shows the reason.
TEST_F(ViewerTest, DisconnectedEventsByTheWayTheyEnded) {
  const struct {
    const char* name;
    std::optional<std::string> username;
    bool credentials_first;
    bool auth_failed;
    ViewerPhase expected;
  } cases[] = {
      {"VNC password refused", std::nullopt, false, true, phase::Credentials{false, QStringLiteral("Grund")}},
      {"login with a user name refused", "admin", false, true, phase::Credentials{true, QStringLiteral("Grund")}},
      {"credentials asked for keep their prompt", std::nullopt, true, true,
       phase::Credentials{false, QStringLiteral("Der Server verlangt ein VNC-Passwort.")}},
      {"plain end", "admin", false, false, phase::Disconnected{QStringLiteral("Grund")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerWindow& v = viewer(c.username);
    // A password is set before the end in every case, so the check below can see whether the end
    // cleared it.
    v.session().state().setPassword(QStringLiteral("geheim"));
    // Only the third case gets the server's request first. Its prompt text then survives the
    // failed authentication instead of being replaced by the reason "Grund".
    if (c.credentials_first) deliver(ev::CredentialsRequired{false, "Der Server verlangt ein VNC-Passwort."});
    deliver(ev::Disconnected{"Grund", c.auth_failed});
    EXPECT_EQ(v.session().state().phase(), c.expected);
    // The password is cleared only by a refused login that came without a request first. Rows one
    // and two clear it, while row three (asked first) and row four (plain end) keep "geheim".
    EXPECT_EQ(v.session().state().password().isEmpty(), c.auth_failed && !c.credentials_first);
    EXPECT_TRUE(v.overlay().isVisible());
  }
}

// A Blocked event followed by a Disconnected marks the end as a temporary block. The reason gets a
// countdown, and a retry is scheduled after blocked_wait. Closing the window or reconnecting by
// hand cancels that retry.
TEST_F(ViewerTest, ATurnedAwayViewerCountsDownAndTriesAgainUntilClosed) {
  // Blocked only marks the session. The Disconnected that follows is what ends it and shows the
  // block.
  const auto turned_away = [this] {
    deliver(ev::Blocked{});
    deliver(ev::Disconnected{"Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend.",
                             false});
  };
  {
    ViewerWindow& v = viewer();
    turned_away();
    const auto* shown = std::get_if<phase::Disconnected>(&v.session().state().phase());
    ASSERT_TRUE(shown);
    // The countdown number comes from blocked_wait, which defaults to 10 seconds in viewer().
    EXPECT_EQ(shown->reason.toStdString(),
              "Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend. "
              "Neuer Versuch in 10 s …");
    EXPECT_TRUE(shown->blocked);
    EXPECT_EQ(v.overlay().headingLabel()->text(), QStringLiteral("Vorübergehend gesperrt"));
    EXPECT_TRUE(v.overlay().isVisible());
    EXPECT_TRUE(v.session().retryPending());
    // Closing the window ends the waiting.
    v.close();
    // After close there is no retry pending, so no new session would start for a closed window.
    EXPECT_FALSE(v.session().retryPending());
  }
  {
    ViewerWindow& v = viewer();
    turned_away();
    // "Erneut verbinden" does not wait.
    const std::size_t made = sessions.made.size();
    // Reconnect builds the new session at once, one more than before, and drops the pending retry.
    v.session().reconnect();
    EXPECT_FALSE(v.session().retryPending());
    EXPECT_EQ(sessions.made.size(), made + 1);
    // A plain end after that is no longer a block.
    deliver(ev::Disconnected{"Verbindung getrennt", false});
    // The flag for a block belonged to the replaced session, so the new session's plain end gets
    // the ordinary heading.
    EXPECT_EQ(v.overlay().headingLabel()->text(), QStringLiteral("Verbindung beendet"));
  }
  // Once the wait is over, the viewer connects again by itself.
  ViewerWindow& v = viewer(std::nullopt, std::chrono::milliseconds(20));
  // With a 20 ms wait, the automatic retry comes soon enough to be watched here.
  const std::size_t made = sessions.made.size();
  turned_away();
  // Waits up to 10 seconds for the retry to create exactly one new session.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.made.size() == made + 1; }, 10000));
  EXPECT_TRUE(std::holds_alternative<phase::Connecting>(v.session().state().phase()));
  // sessions.made[made - 1] is the session that was turned away. Its only call was the disconnect
  // made as the retry replaced it.
  EXPECT_EQ(sessions.made[made - 1].session->calls, Calls{"disconnect"});
}

// A ViewerSession works without a window, and every event it handles surfaces as one of its
// signals, in the order the events came.
TEST_F(ViewerTest, ASessionWithoutAWindowReportsThroughItsSignals) {
  // The wiring gives no blocked_wait here, so the session falls back to its default for it.
  ViewerSession s(model(), {"Mac mini", "10.0.0.5", 5900, std::nullopt, std::nullopt, "hs/1"},
                  {sessions.factory(), mainThreadExecutor()});
  Calls seen;
  const auto note = [&seen](std::string what) { seen.push_back(std::move(what)); };
  QObject::connect(&s, &ViewerSession::started, [&] { note("started"); });
  QObject::connect(&s, &ViewerSession::connected, [&](const ev::Connected& e) {
    note("connected " + std::to_string(e.width) + "x" + std::to_string(e.height));
  });
  QObject::connect(&s, &ViewerSession::resized, [&](std::uint32_t width, std::uint32_t height) {
    note("resized " + std::to_string(width) + "x" + std::to_string(height));
  });
  QObject::connect(&s, &ViewerSession::frameReady,
                   [&](const bn::FrameUpdate& frame) { note("frame " + std::to_string(frame.fb_width)); });
  QObject::connect(&s, &ViewerSession::cursorChanged,
                   [&](const ev::Cursor& cursor) { note("cursor " + std::to_string(cursor.width)); });
  QObject::connect(&s, &ViewerSession::bellRung, [&] { note("bell"); });
  QObject::connect(&s, &ViewerSession::credentialsRequired, [&] { note("credentials"); });
  QObject::connect(&s, &ViewerSession::ended, [&] { note("ended"); });

  // connectSession emits started before any event arrives.
  s.connectSession();
  deliver(ev::Connected{800, 600, "", "keine"});
  EXPECT_TRUE(std::holds_alternative<phase::Connected>(s.state().phase()));
  sessions.last().frames.push_back({0, 0, 1, 1, 800, 600, {0x10, 0x20, 0x30, 0xFF}});
  deliver(ev::FrameReady{});
  // The second FrameReady finds no queued frame in the fake, so the seen list below holds only one
  // "frame 800".
  deliver(ev::FrameReady{}); // nothing waiting: nothing to show
  deliver(ev::Resized{1024, 768});
  // The cursor signal reports the width, which is 2 for this 2×2 shape.
  deliver(ev::Cursor{2, 2, 1, 1, std::vector<std::uint8_t>(16, 0xFF)});
  deliver(ev::Bell{});
  deliver(ev::CredentialsRequired{false, "Der Server verlangt ein VNC-Passwort."});
  deliver(ev::Disconnected{"Verbindung getrennt", false});
  EXPECT_EQ(seen, (Calls{"started", "connected 800x600", "frame 800", "resized 1024x768", "cursor 2", "bell",
                         "credentials", "ended"}));
  // The end of the session also stops the statistics timer of a window-less session.
  EXPECT_FALSE(s.statsTimerActive());

  // Closed for good, a server turning this computer away brings no retry.
  s.reconnect();
  // close comes after the reconnect, so the events below come from a session whose owner is closed
  // for good.
  s.close();
  deliver(ev::Blocked{});
  deliver(ev::Disconnected{"gesperrt", false});
  // Even with Blocked before the end, a closed session schedules no retry, and the reason gets no
  // countdown added.
  EXPECT_FALSE(s.retryPending());
  EXPECT_EQ(s.state().phase(), ViewerPhase(phase::Disconnected{QStringLiteral("gesperrt")}));
}

// Events of one kind that queue up before the main thread runs are merged: only the newest size,
// frame, cursor, bell and clipboard text are handled. A size that arrived after a frame is still
// handled before that frame.
TEST_F(ViewerTest, EventsThatWaitGiveWayToTheirNewestOfAKind) {
  ViewerWindow& v = viewer();
  deliver(ev::Connected{640, 480, "", "keine"});
  Calls seen;
  // The handlers are connected after Connected, so that only what the flood produces is recorded.
  QObject::connect(&v.session(), &ViewerSession::resized, [&](std::uint32_t width, std::uint32_t height) {
    seen.push_back("resized " + std::to_string(width) + "x" + std::to_string(height));
  });
  QObject::connect(&v.session(), &ViewerSession::frameReady,
                   [&](const bn::FrameUpdate& frame) { seen.push_back("frame " + std::to_string(frame.fb_width)); });
  QObject::connect(&v.session(), &ViewerSession::cursorChanged,
                   [&](const ev::Cursor& cursor) { seen.push_back("cursor " + std::to_string(cursor.hotspot_x)); });
  QObject::connect(&v.session(), &ViewerSession::bellRung, [&] { seen.push_back("bell"); });

  // All of it arrives before the main thread gets to any, as from a server
  // that floods the viewer.
  for (std::uint32_t i = 0; i < 2000; ++i) sessions.deliver(ev::Resized{1600, 1200 - i % 2});
  sessions.last().frames.push_back({0, 0, 1, 1, 1024, 768, {0x10, 0x20, 0x30, 0xFF}});
  sessions.deliver(ev::FrameReady{});
  // The hotspot x alternates between 0 and 1. The last of the 300 (i = 299) has 299 % 2 = 1, which
  // is the "cursor 1" expected below.
  for (std::uint32_t i = 0; i < 300; ++i) sessions.deliver(ev::Cursor{2, 2, i % 2, 0, std::vector<std::uint8_t>(16, 0xFF)});
  // Fifty bells ring only once.
  for (int i = 0; i < 50; ++i) sessions.deliver(ev::Bell{});
  sessions.deliver(ev::Clipboard{"erster Text"});
  // Of the two clipboard texts, only the newer one reaches the local clipboard.
  sessions.deliver(ev::Clipboard{"letzter Text"});
  // The newest size goes ahead of the frame that was taken after it.
  sessions.deliver(ev::Resized{1024, 768});
  // The main thread handles everything queued in one go.
  drainEvents();
  // One of each kind, the newest, and the size before the frame that shows it.
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("resized 1024x768", "frame 1024", "cursor 1", "bell"));
  // The resize must come first, or the frame at 1024 would be drawn into a canvas that still has
  // the flood's size.
  EXPECT_LT(std::find(seen.begin(), seen.end(), "resized 1024x768"), std::find(seen.begin(), seen.end(), "frame 1024"));
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 1024×768"));
  EXPECT_EQ(v.canvas().fbSize(), QSize(1024, 768));
  // The frame is drawn at its own size of 1024×768, so its first pixel has the colours of the
  // frame bytes.
  EXPECT_EQ(v.canvas().image().pixel(0, 0), 0xFF302010u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("letzter Text"));

  // A frame handled before the size change it already shows keeps its
  // pixels: the picture has that size and is not started again.
  seen.clear();
  // This frame already shows the new 800×600 screen, and is handled before the Resized that
  // follows it.
  sessions.last().frames.push_back({0, 0, 1, 1, 800, 600, {0x40, 0x50, 0x60, 0xFF}});
  deliver(ev::FrameReady{});
  deliver(ev::Resized{800, 600});
  EXPECT_EQ(seen, (Calls{"frame 800", "resized 800x600"}));
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 800×600"));
  // After the resize the first pixel is still 0xFF605040 (bytes 0x40, 0x50, 0x60 read as blue,
  // green, red), so the resize did not start the picture again.
  EXPECT_EQ(v.canvas().image().pixel(0, 0), 0xFF605040u);
}

// While this lives, no picture of at least that many pixels can be made.
struct NoPictureFrom {
  // It sets a pixel limit at which making a picture fails. The destructor sets 0, which turns the
  // limit off. Copying is deleted so that only one object lifts the limit.
  explicit NoPictureFrom(std::size_t pixels) { PictureMemory::failFromForTest(pixels); }
  ~NoPictureFrom() { PictureMemory::failFromForTest(0); }
  NoPictureFrom(const NoPictureFrom&) = delete;
  NoPictureFrom& operator=(const NoPictureFrom&) = delete;
};

// Wherever the memory for a remote screen runs out (the core's frame, the
// picture made where frames are taken, the canvas's own picture on a
// connect or a resize), that session ends with the screen's size on the
// card; what it still sends is dropped, and the window connects again.
TEST_F(ViewerTest, AScreenWithoutMemoryEndsItsSessionWithTheSize) {
  // Each row fails at a different place, but they share one outcome. The session is disconnected
  // with the size in the reason, and later events of that session are ignored. A reconnect then
  // works in the same window.
  const QString k8k = QStringLiteral("Nicht genug Speicher für einen Bildschirm von 7680 × 4320");
  const struct {
    const char* name;
    // The limit counts pixels. "The picture on connecting" fails at 800 × 600 = 480 000 because
    // the limit includes that count, and "the picture on a resize" connects at 640 × 480 = 307
    // 200, below the limit, then fails at 1024 × 768 = 786 432.
    std::size_t no_picture_from; // 0: pictures are made
    bool core_has_no_memory;
    std::vector<bn::VncEvent> events;
    QString reason;
  } cases[] = {
      {"the core's frame", 0, true, {ev::Connected{7680, 4320, "", "keine"}, ev::FrameReady{}}, k8k},
      {"the picture of a frame", 7680 * 4320, false, {ev::Connected{7680, 4320, "", "keine"}, ev::FrameReady{}}, k8k},
      {"the picture on connecting", 800 * 600, false, {ev::Connected{800, 600, "", "keine"}},
       QStringLiteral("Nicht genug Speicher für einen Bildschirm von 800 × 600")},
      {"the picture on a resize", 800 * 600, false, {ev::Connected{640, 480, "", "keine"}, ev::Resized{1024, 768}},
       QStringLiteral("Nicht genug Speicher für einen Bildschirm von 1024 × 768")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerWindow& v = viewer();
    {
      // The limit lives only in this block, so the reconnect below runs with pictures allowed
      // again.
      std::optional<NoPictureFrom> short_of_memory;
      if (c.no_picture_from != 0) short_of_memory.emplace(c.no_picture_from);
      testing::FakeVncSession& ended = sessions.last();
      if (c.core_has_no_memory) {
        // In the first row, taking the frame from the core fails, and the error's own text becomes
        // the reason.
        ended.take_error = bn::CoreError(bn::ErrorKind::Config, c.reason.toStdString());
      } else {
        // The other rows queue a full 7680×4320 frame, so a FrameReady has something to take.
        ended.frames.push_back({0, 0, 1, 1, 7680, 4320, {1, 2, 3, 0xFF}});
      }
      for (const bn::VncEvent& event : c.events) deliver(event);
      EXPECT_EQ(v.session().state().phase(), ViewerPhase(phase::Disconnected{c.reason}));
      EXPECT_TRUE(v.overlay().isVisible());
      EXPECT_FALSE(v.session().statsTimerActive());
      EXPECT_FALSE(v.canvas().hasSession());
      ASSERT_FALSE(ended.calls.empty());
      // The viewer's last call on the failed session is the disconnect.
      EXPECT_EQ(ended.calls.back(), "disconnect");

      // What the ended session still sends changes nothing.
      const std::size_t calls = ended.calls.size();
      // With the error lifted, the session could deliver a frame again. It still must not, because
      // the session has already been ended.
      ended.take_error.reset();
      deliver(ev::FrameReady{});
      deliver(ev::Disconnected{"Verbindung getrennt", false});
      // The stale FrameReady and Disconnected call nothing on the session and leave the reason
      // from the memory failure in place.
      EXPECT_EQ(ended.calls.size(), calls);
      EXPECT_EQ(v.session().state().phase(), ViewerPhase(phase::Disconnected{c.reason}));
    }
    // With memory again the same window shows the next session's screen.
    v.session().reconnect();
    // The new session is connected at 640×480, well below any limit, and its frame shows normally.
    deliver(ev::Connected{640, 480, "", "keine"});
    sessions.last().frames.push_back({0, 0, 1, 1, 640, 480, {0x10, 0x20, 0x30, 0xFF}});
    deliver(ev::FrameReady{});
    EXPECT_TRUE(std::holds_alternative<phase::Connected>(v.session().state().phase()));
    EXPECT_EQ(v.canvas().image().pixel(0, 0), 0xFF302010u);
  }
}

// Events that the old session queued before a reconnect are dropped once a new session is in
// place. They neither end the new connection nor draw into the canvas.
TEST_F(ViewerTest, EventsOfAReplacedSessionAreDropped) {
  ViewerWindow& v = viewer();
  deliver(ev::Connected{800, 600, "", "keine"});
  // The old session has queued these just before the reconnect.
  sessions.deliver(ev::FrameReady{}, 0);
  // Index 0 is the first session. Both events are queued on it without draining.
  sessions.deliver(ev::Disconnected{"Verbindung getrennt", false}, 0);
  // The reconnect happens before the queued events run, so they are handled after the session was
  // replaced.
  v.session().reconnect();
  drainEvents();
  ASSERT_EQ(sessions.made.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<phase::Connecting>(v.session().state().phase()));
  EXPECT_TRUE(v.session().statsTimerActive());
  EXPECT_EQ(v.session().vnc().get(), sessions.made[1].session.get());
  EXPECT_TRUE(v.canvas().hasSession());
  // The old session is only told to disconnect. The stale FrameReady did not make the viewer take
  // a frame from it.
  EXPECT_EQ(sessions.made[0].session->calls, Calls{"disconnect"});
  EXPECT_TRUE(sessions.made[1].session->calls.empty());
  // The new session's own events still arrive.
  deliver(ev::Connected{800, 600, "", "VNC-Passwort"});
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 800×600 · VNC-Passwort"));
}

// The registry keeps one window per device key. Opening a key again reuses the window: a connected
// window is only raised, and an ended one reconnects with its original target.
TEST_F(ViewerTest, ViewerWindowsKeepOnePerDevice) {
  // The arguments are name, host, port, two optionals and the device key, as in the Target used by
  // viewer().
  ViewerWindows::open("Mac mini", "10.0.0.5", 5900, std::nullopt, std::nullopt, "hs/1");
  ViewerWindows::open("NAS", "10.0.0.6", 5901, std::nullopt, std::nullopt, "hs/2");
  ASSERT_EQ(ViewerWindows::openViewers().size(), 2u);
  ASSERT_EQ(sessions.made.size(), 2u);
  ViewerWindow* mac = ViewerWindows::openViewers()[0];
  EXPECT_TRUE(mac->isVisible());

  // Connected: only brought to the front.
  deliver(ev::Connected{800, 600, "", "keine"}, 0);
  // The same device key "hs/1" with another host and port makes no new session while the window is
  // connected.
  ViewerWindows::open("Mac mini", "10.9.9.9", 1, std::nullopt, std::nullopt, "hs/1");
  EXPECT_EQ(sessions.made.size(), 2u);

  // Ended: reconnects with its own host and port, not the new ones.
  deliver(ev::Disconnected{"weg", false}, 0);
  ViewerWindows::open("Mac mini", "10.9.9.9", 1, std::string("x"), std::string("y"), "hs/1");
  ASSERT_EQ(sessions.made.size(), 3u);
  EXPECT_EQ(sessions.made[0].session->calls.back(), "disconnect");
  EXPECT_EQ(sessions.last().config.host, "10.0.0.5");
  EXPECT_EQ(sessions.last().config.port, 5900);
  EXPECT_FALSE(sessions.last().config.password);

  // Closing one viewer removes only its entry and ends its session.
  QPointer<ViewerWindow> closed(mac);
  // Closing disconnects the current session of that window, which is the third one made.
  mac->close();
  EXPECT_EQ(sessions.last().calls.back(), "disconnect");
  ASSERT_EQ(ViewerWindows::openViewers().size(), 1u);
  EXPECT_EQ(ViewerWindows::openViewers()[0]->session().deviceKey(), "hs/2");
  // The window deletes itself only through a deferred delete, which runs here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());
}

// The statistics text is encoding, rounded fps, and rate. The rate is in Mbit/s with one decimal
// from 1000 kbit/s upward, and in whole kbit/s below that. 999.6 stays in kbit/s and rounds to
// 1000, while 1000.0 becomes 1.0 Mbit/s. An empty encoding shows as a dash.
TEST(ViewerText, Statistics) {
  const struct {
    bn::VncStats stats;
    const char* text;
  } cases[] = {
      {{"Tight", 12.5, 2345.6, 0, 0}, "Tight · 13 fps · 2.3 Mbit/s"},
      {{"ZRLE", 0.4, 999.6, 0, 0}, "ZRLE · 0 fps · 1000 kbit/s"},
      {{"Raw", 29.5, 1000.0, 0, 0}, "Raw · 30 fps · 1.0 Mbit/s"},
      {{"", 1.49, 0.4, 0, 0}, "– · 1 fps · 0 kbit/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(viewer_text::stats(c.stats), QString::fromUtf8(c.text));
}

// The size is computed from the framebuffer size, the visible screen area and the height of the
// window's chrome. The first row keeps the aspect ratio: 1296 / 3840 = 729 / 2160 = 0.3375. The
// last row shows the minimum applied per side: the width is raised to 640 while the height stays
// at 800.
TEST(ViewerText, FirstContentSize) {
  const struct {
    QSize framebuffer, visible;
    int chrome;
    QSize expected;
  } cases[] = {
      {{3840, 2160}, {1440, 900}, 52, {1296, 729}},
      {{1920, 1080}, {2560, 1440}, 80, {1920, 1080}}, // never enlarged
      {{800, 300}, {1920, 1080}, 80, {800, 400}},     // at least 640 × 400
      {{320, 200}, {1920, 1080}, 80, {640, 400}},
      {{1000, 2000}, {1920, 1000}, 100, {640, 800}},
  };
  for (const auto& c : cases) EXPECT_EQ(firstContentSize(c.framebuffer, c.visible, c.chrome), c.expected);
}

// On connect, the local clipboard is always sent. Text that came from the remote side is not sent
// back by a sync or by the toolbar's send, though it can still be typed. New local text is sent
// once, however often syncs repeat.
TEST_F(ViewerTest, ClipboardBothWaysWithoutEcho) {
  ViewerWindow& v = viewer();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("hier kopiert"));
  // The fake records each call as its name followed by the text.
  deliver(ev::Connected{800, 600, "", "keine"}); // forced on connect
  EXPECT_EQ(sessions.last().calls, Calls{"clipboard hier kopiert"});
  sessions.last().calls.clear();

  deliver(ev::Clipboard{"von drüben"});
  EXPECT_EQ(clipboard->text(), QStringLiteral("von drüben"));
  v.session().syncClipboardToRemote(false); // the window becomes active again
  v.session().sendClipboard();              // and the toolbar's "senden"
  EXPECT_TRUE(sessions.last().calls.empty());
  // typeClipboard types the text on the remote side even though the text came from there.
  v.session().typeClipboard(); // typing it is fine
  EXPECT_EQ(sessions.last().calls, Calls{"type von drüben"});
  sessions.last().calls.clear();

  clipboard->setText(QStringLiteral("neu"));
  v.session().syncClipboardToRemote(false);
  // The second sync finds the text already sent, so only one call appears.
  v.session().syncClipboardToRemote(false);
  EXPECT_EQ(sessions.last().calls, Calls{"clipboard neu"});
  v.session().reconnect();
  deliver(ev::Connected{800, 600, "", "keine"});
  // A new session gets the clipboard again on connect, even though the same text went to the
  // previous one.
  EXPECT_EQ(sessions.last().calls, Calls{"clipboard neu"});
}

// Submitting the form connects with the typed user name and password. The credential is stored
// under the device's key only when saving was asked for. A keychain failure shows as a toast
// without stopping the connect.
TEST_F(ViewerTest, SubmittedCredentialsAreUsedAndStoredWhenAsked) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save);
    // The credential store is emptied on each round, so that the "false" round sees only what it
    // wrote.
    core().credentials.clear();
    ViewerWindow& v = viewer();
    deliver(ev::Disconnected{"Anmeldung fehlgeschlagen", true});
    v.session().state().setUsername(QStringLiteral("anna"));
    v.session().state().setPassword(QStringLiteral("pw"));
    v.session().state().setSavePassword(save);
    // The failed authentication put the form up, and its connect button submits it.
    v.overlay().connectButton()->click();
    EXPECT_EQ(sessions.last().config.username, std::optional<std::string>("anna"));
    EXPECT_EQ(sessions.last().config.password, std::optional<std::string>("pw"));
    EXPECT_TRUE(std::holds_alternative<phase::Connecting>(v.session().state().phase()));
    if (save) {
      // The key is made from the device key "hs/1" and "vnc".
      ASSERT_EQ(core().credentials.count("device:hs/1|vnc"), 1u);
      EXPECT_EQ(core().credentials.at("device:hs/1|vnc"), (bn::Credential{"anna", "pw"}));
    } else {
      EXPECT_TRUE(core().credentials.empty());
    }
  }
  // A keychain failure shows as an error toast and the connect goes ahead.
  core().failures.emplace("set_credential", bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund gesperrt"));
  ViewerWindow& v = viewer();
  v.session().state().setPassword(QStringLiteral("pw"));
  v.session().state().setSavePassword(true);
  v.session().submitCredentials();
  // Six sessions in total: each of the two rounds makes one in viewer() and one on connect, so 4,
  // then 5 for this viewer and 6 for the submit.
  EXPECT_EQ(sessions.made.size(), 6u);
  EXPECT_EQ(sessions.last().config.password, std::optional<std::string>("pw"));
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Schlüsselbund gesperrt");
  EXPECT_TRUE(model().toast()->is_error);
}

TEST_F(ViewerTest, SubmittingWithoutACoreStoresNothing) {
  // The model is built without a core, with "kaputt" as the argument.
  auto without_core = makeModelWithoutCore("kaputt");
  ViewerWindow v(*without_core, {"T", "h", 1, std::nullopt, std::nullopt, "hs/1"},
                 {sessions.factory(), mainThreadExecutor()});
  v.session().state().setPassword(QStringLiteral("pw"));
  v.session().submitCredentials();
  // Even without a core, submitting still connects with the password.
  EXPECT_EQ(sessions.last().config.password, std::optional<std::string>("pw"));
}

// The connect button is enabled only when every field the server asked for is filled. Return with
// a field missing shows a hint instead of connecting. The ended card's close button closes the
// window.
TEST_F(ViewerTest, OverlayButtonsFollowTheLoginForm) {
  ViewerWindow& v = viewer();
  VncOverlay& overlay = v.overlay();
  deliver(ev::CredentialsRequired{false, "Der Server verlangt ein VNC-Passwort."});
  // The first field of CredentialsRequired says whether a user name is wanted. Here it is false,
  // so the user-name field stays hidden.
  EXPECT_FALSE(overlay.usernameField()->isVisible());
  EXPECT_FALSE(overlay.connectButton()->isEnabled());
  QTest::keyClicks(overlay.passwordField(), QStringLiteral("x"));
  EXPECT_TRUE(overlay.connectButton()->isEnabled());
  // Typing into the field writes into the session state straight away.
  EXPECT_EQ(v.session().state().password(), QStringLiteral("x"));

  deliver(ev::CredentialsRequired{true, "Der Mac verlangt Benutzername und Passwort."});
  EXPECT_TRUE(overlay.usernameField()->isVisible());
  // A new request that asks for a user name disables the button again until that name is there.
  EXPECT_FALSE(overlay.connectButton()->isEnabled());
  QTest::keyClicks(overlay.usernameField(), QStringLiteral("anna"));
  EXPECT_TRUE(overlay.connectButton()->isEnabled());

  // Return in the password field submits even while it is empty; the
  // server that asked would only be shown a connection without credentials,
  // so the form stays, with a hint, and nothing connects or is stored.
  overlay.passwordField()->clear();
  v.session().state().setPassword(QString());
  EXPECT_FALSE(overlay.connectButton()->isEnabled());
  const std::size_t before = sessions.made.size();
  // Five presses, and still no session and no stored credential.
  for (int press = 0; press < 5; ++press) QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(sessions.made.size(), before);
  EXPECT_TRUE(core().credentials.empty());
  EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Bitte das Passwort eingeben."));
  EXPECT_TRUE(overlay.credentialsPage()->isVisible());
  // The user name the server wants counts as well.
  v.session().state().setUsername(QString());
  // Which hint is shown depends on what is missing: both fields, only the password, or only the
  // user name.
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Bitte Benutzername und Passwort eingeben."));
  v.session().state().setPassword(QStringLiteral("pw"));
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Bitte den Benutzernamen eingeben."));
  EXPECT_EQ(sessions.made.size(), before);
  deliver(ev::CredentialsRequired{false, "Der Server verlangt ein VNC-Passwort."});
  v.session().state().setPassword(QString());
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  // After a request without a user name, only the password counts, and it is still empty.
  EXPECT_EQ(sessions.made.size(), before);
  EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Bitte das Passwort eingeben."));
  // With the password typed, Return connects.
  QTest::keyClicks(overlay.passwordField(), QStringLiteral("pw"));
  // The password field is filled again, so Return now makes exactly one new session.
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(sessions.made.size(), before + 1);
  EXPECT_EQ(sessions.last().config.password, std::optional<std::string>("pw"));

  // "Schließen" in the ended card closes the window.
  deliver(ev::Disconnected{"Verbindung getrennt", false});
  // In the ended card, the reconnect button is visible.
  EXPECT_TRUE(overlay.reconnectButton()->isVisible());
  // Plain text shows the server's reason exactly as sent, so markup in it is not interpreted.
  EXPECT_EQ(overlay.reasonLabel()->textFormat(), Qt::PlainText);
  bool closed = false;
  // The close callback is set, so the test can see that the card's button goes through the
  // window's close.
  v.setOnClose([&closed] { closed = true; });
  overlay.closeButton()->click();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(v.isVisible());
}

// What the login form lacks is said in the colour of errors, on every
// Return that finds it lacking; typing, or a new request of the server,
// brings back the server's explanation in the secondary colour.
TEST_F(ViewerTest, TheLoginFormsHintIsAnError) {
  // Checks the colour of the form's message label. It turns red for a hint and back to the
  // secondary colour for the server's explanation.
  ViewerWindow& v = viewer();
  VncOverlay& overlay = v.overlay();
  QLabel& message = *overlay.messageLabel();
  // It reads the colour the label actually paints its text with.
  const auto colour = [&message] { return message.palette().color(QPalette::WindowText); };
  const QColor error = style::named(style::Named::Red, overlay.palette());
  const QString explanation = QStringLiteral("Der Server verlangt ein VNC-Passwort.");
  const QString hint = QStringLiteral("Bitte das Passwort eingeben.");
  deliver(ev::CredentialsRequired{false, explanation.toStdString()});
  // Whatever colour the explanation has right after a request counts as the secondary colour for
  // the rest of the test.
  const QColor secondary = colour();
  EXPECT_NE(secondary, error);

  // Return with the password empty shows the hint.
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(message.text(), hint);
  EXPECT_EQ(colour(), error);
  QTest::keyClicks(overlay.passwordField(), QStringLiteral("x"));
  EXPECT_EQ(message.text(), explanation);
  EXPECT_EQ(colour(), secondary);
  // The same hint again: the phase does not change, the form does.
  QTest::keyClick(overlay.passwordField(), Qt::Key_Backspace);
  // Backspace removes the "x" again, so this Return finds the password empty once more, and the
  // hint returns while the phase stays the same.
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(message.text(), hint);
  EXPECT_EQ(colour(), error);

  // A new request replaces the hint with the server's own text.
  deliver(ev::CredentialsRequired{true, "Der Mac verlangt Benutzername und Passwort."});
  EXPECT_EQ(message.text(), QStringLiteral("Der Mac verlangt Benutzername und Passwort."));
  EXPECT_EQ(colour(), secondary);
  QTest::keyClick(overlay.passwordField(), Qt::Key_Return);
  EXPECT_EQ(colour(), error);
  QTest::keyClicks(overlay.usernameField(), QStringLiteral("anna"));
  EXPECT_EQ(message.text(), QStringLiteral("Der Mac verlangt Benutzername und Passwort."));
  EXPECT_EQ(colour(), secondary);
}

// The quality menu ticks the current level and sends a new quality at once. Fit mode scales the
// screen to the viewport, and pixel mode shows one remote pixel per device pixel. The resize
// button asks for the viewport's size in device pixels.
TEST_F(ViewerTest, ToolbarQualityScaleAndResolution) {
  ViewerWindow& v = viewer();
  deliver(ev::Connected{1600, 1000, "", "keine"});
  QMenu* menu = v.toolbar().qualityMenu();
  const auto checked = [menu] {
    QStringList titles;
    for (QAction* a : menu->actions())
      if (a->isChecked()) titles << a->text();
    return titles;
  };
  // Quality 7 from the fixture is ticked as "Ausgewogen".
  EXPECT_EQ(checked(), QStringList{QStringLiteral("Ausgewogen")});
  // The third entry is "Hoch". It sends quality 9 to the running session.
  menu->actions()[2]->trigger();
  EXPECT_EQ(checked(), QStringList{QStringLiteral("Hoch")});
  EXPECT_EQ(sessions.last().calls, Calls{"quality 9"});
  v.session().reconnect();
  // The next session starts with quality 9.
  EXPECT_EQ(sessions.last().config.quality, 9);
  deliver(ev::Connected{1600, 1000, "", "keine"});

  const QSize area = v.scrollArea().maximumViewportSize();
  EXPECT_DOUBLE_EQ(v.canvas().magnification(),
                   std::min(area.width() / 1600.0, area.height() / 1000.0));
  v.toolbar().pixelButton()->click();
  EXPECT_FALSE(v.scaleToFit());
  // Pixel mode divides by the device pixel ratio, so one remote pixel maps to one device pixel,
  // without smoothing.
  EXPECT_DOUBLE_EQ(v.canvas().magnification(), 1.0 / v.devicePixelRatioF());
  EXPECT_FALSE(v.canvas().smooth());
  v.toolbar().fitButton()->click();
  EXPECT_TRUE(v.canvas().smooth());

  v.toolbar().button("resize")->click();
  v.toolbar().button("cad")->click();
  const double dpr = v.devicePixelRatioF();
  EXPECT_EQ(sessions.last().calls,
            (Calls{"size " + std::to_string(int(area.width() * dpr)) + " " + std::to_string(int(area.height() * dpr)),
                   "cad"}));
}

// Quality 5 matches no menu entry, so none is ticked, yet the session config still carries 5.
TEST_F(ViewerTest, QualityOutsideTheLevelsChecksNothing) {
  core().settings_value.vnc_quality = 5;
  // The fixture already built the model, so the changed quality is handed over through setSettings
  // before the viewer is made.
  model().setSettings(core().settings_value);
  ViewerWindow& v = viewer();
  for (QAction* a : v.toolbar().qualityMenu()->actions()) EXPECT_FALSE(a->isChecked());
  EXPECT_EQ(sessions.last().config.quality, 5);
}

} // namespace
} // namespace tdw::app
