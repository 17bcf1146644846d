// The viewer window against real servers on loopback: Xvnc (TigerVNC) with
// and without a VNC password, x11vnc on Xvfb, and a scripted server for a
// session that ends just before a reconnect. The remote screen is compared
// pixel for pixel with the canvas's framebuffer.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "model/main_thread.h"
#include "support/model_fixture.h"
#include "support/vnc_real_server.h"
#include "viewer/scripted_rfb_server.h"
#include "viewer/viewer_window.h"
#include "viewer/vnc_canvas_view.h"
#include "viewer/vnc_overlay.h"
#include "viewer/x_screen.h"

namespace tdw::app {
namespace {

using test::VncTestServer;
using testing::XScreen;
using namespace std::chrono_literals;
// Limit in milliseconds for every wait on a server or on the window.
constexpr int kWait = 20000;

class RealServerTest : public testing::ModelTest {
 protected:
  RealServerTest() {
    core().settings_value.vnc_quality = 10; // lossless: the screens must match exactly
    core().settings_value.vnc_scale_to_fit = true;
    model();
  }
  ~RealServerTest() override {
    // The window is destroyed first and pending events handled after, so nothing it posts while
    // being torn down stays queued past the fixture.
    viewer_.reset();
    testing::drainEvents();
  }

  // Assigning viewer_ destroys any window opened earlier, so a reference returned by an earlier
  // call must not be used afterwards. The last Target value "hs/7" becomes part of the stored
  // credential's key, "device:hs/7|vnc". `post` carries the session's events; the last test wraps
  // it to count them.
  ViewerWindow& open(std::uint16_t port, std::optional<std::string> password = std::nullopt,
                     bindings::Executor post = mainThreadExecutor()) {
    viewer_ = std::make_unique<ViewerWindow>(
        model(), ViewerSession::Target{"Testserver", "127.0.0.1", port, std::nullopt, password, "hs/7"},
        ViewerSession::Wiring{coreSessions(), std::move(post)});
    viewer_->show();
    viewer_->session().connectSession();
    return *viewer_;
  }
  bool waitConnected() {
    return QTest::qWaitFor(
        [this] { return std::holds_alternative<phase::Connected>(viewer_->session().state().phase()); }, kWait);
  }
  bool waitScreen(XScreen& x) {
    // Compares whole images, so it holds only when every pixel matches, which is why the fixture
    // sets the lossless quality.
    return QTest::qWaitFor([&] { return viewer_->canvas().image() == x.grab(); }, kWait);
  }

  std::unique_ptr<ViewerWindow> viewer_;
};

// Holds an ASSERT, which returns from the enclosing function, so it can only be used in a test
// body returning void.
#define START_SERVER(var, ...)                              \
  VncTestServer var(VncTestServer::Options{__VA_ARGS__}); \
  ASSERT_TRUE(var.ok()) << var.reason()

TEST_F(RealServerTest, XvncScreenCursorBellAndResize) {
  START_SERVER(server, .width = 640, .height = 480);
  XScreen x(server.display());
  ASSERT_TRUE(x.ok());
  x.drawPattern(640, 480, 3);
  ViewerWindow& v = open(server.port());
  ASSERT_TRUE(waitConnected());
  // Opened without a password, so the subtitle names that.
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 640×480 · ohne Passwort"));
  EXPECT_TRUE(waitScreen(x));

  // The remote cursor becomes the canvas's cursor.
  x.defineCursor();
  QTest::mouseClick(&v.canvas(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.canvas().cursor().shape() == Qt::BitmapCursor; }, kWait));

  QSignalSpy bell(&v.session(), &ViewerSession::bellRung);
  // xkbbell rings the bell on the server's display; the session must report it within kWait.
  ASSERT_TRUE(test::run_with_display(server.display(), {"xkbbell"}));
  EXPECT_TRUE(bell.wait(kWait));

  // The server changes its size itself…
  ASSERT_TRUE(test::run_with_display(server.display(), {"xrandr", "-s", "800x600"}));
  // After the server's own resize the subtitle shows the size alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.subtitle() == QStringLiteral("VNC · 800×600"); }, kWait))
      << v.subtitle().toStdString();
  EXPECT_EQ(v.canvas().fbSize(), QSize(800, 600));
  x.drawPattern(800, 600, 4);
  EXPECT_TRUE(waitScreen(x));

  // …and on request: "Auflösung" asks for the window's screen area.
  const QSize area = v.scrollArea().maximumViewportSize() * v.devicePixelRatioF();
  v.resizeRemote();
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.canvas().fbSize() == area; }, kWait)) << v.canvas().fbSize().width();
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · %1×%2").arg(area.width()).arg(area.height()));
  x.drawPattern(area.width(), area.height(), 5);
  EXPECT_TRUE(waitScreen(x));
}

TEST_F(RealServerTest, XvncVncPasswordRightWrongAndMissing) {
  START_SERVER(server, .password = std::string("tide1234"));
  {
    // A wrong password leads to the credentials prompt, with no username field for VNC, and clears
    // the password from both the state and the form.
    ViewerWindow& v = open(server.port(), std::string("falsch"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::holds_alternative<phase::Credentials>(v.session().state().phase()); }, kWait));
    const auto& prompt = std::get<phase::Credentials>(v.session().state().phase());
    EXPECT_FALSE(prompt.needs_username);
    EXPECT_TRUE(prompt.message.startsWith(QStringLiteral("Anmeldung fehlgeschlagen"))) << prompt.message.toStdString();
    EXPECT_TRUE(v.session().state().password().isEmpty());
    EXPECT_TRUE(v.overlay().passwordField()->text().isEmpty());
  }
  // Replaces the first window; without a password the prompt says the server asks for one.
  ViewerWindow& v = open(server.port());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<phase::Credentials>(v.session().state().phase()); }, kWait));
  EXPECT_EQ(v.session().state().phase(),
            ViewerPhase(phase::Credentials{false, QStringLiteral("Der Server verlangt ein VNC-Passwort.")}));
  // The closing disconnected event keeps the prompt.
  QTest::qWait(0);
  EXPECT_TRUE(std::holds_alternative<phase::Credentials>(v.session().state().phase()));
  // Return in the empty field, five times: the server sees no connection
  // (each would count against this computer), the form a hint.
  const auto accepted = [&server] {
    const std::string log = server.log();
    std::size_t count = 0;
    // Advancing `at` past each match keeps find from returning the same line twice; every
    // connection Xvnc accepts logs one such line.
    for (std::size_t at = 0; (at = log.find("Connections: accepted:", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  const std::size_t before = accepted();
  for (int press = 0; press < 5; ++press) QTest::keyClick(v.overlay().passwordField(), Qt::Key_Return);
  // Gives the server time to log a connection, had any of the five Returns opened one.
  QTest::qWait(300);
  EXPECT_EQ(accepted(), before) << server.log();
  EXPECT_EQ(v.overlay().messageLabel()->text(), QStringLiteral("Bitte das Passwort eingeben."));
  QTest::keyClicks(v.overlay().passwordField(), QStringLiteral("tide1234"));
  v.overlay().connectButton()->click();
  ASSERT_TRUE(waitConnected());
  // Exactly one more connection: the login with the typed password.
  EXPECT_EQ(accepted(), before + 1);
  EXPECT_TRUE(v.windowTitle().endsWith(QStringLiteral("· VNC-Passwort"))) << v.windowTitle().toStdString();
  // Stored with an empty username, since VNC authentication has none.
  EXPECT_EQ(core().credentials.at("device:hs/7|vnc"), (bn::Credential{"", "tide1234"}));
}

TEST_F(RealServerTest, XvncClipboardBothWaysWithoutEcho) {
  START_SERVER(server);
  XScreen x(server.display());
  ViewerWindow& v = open(server.port());
  ASSERT_TRUE(waitConnected());

  // Local to remote.
  QGuiApplication::clipboard()->setText(QStringLiteral("von Tidewell"));
  v.session().syncClipboardToRemote(false);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Polls xclip on the server's display; a failing xclip gives an empty optional, which
        // never matches.
        return test::run_with_display(server.display(), {"xclip", "-o", "-selection", "clipboard"}) ==
               std::optional<std::string>("von Tidewell");
      },
      kWait));

  // Remote to local.
  const auto file = std::filesystem::temp_directory_path() / ("tdw-viewer-clip-" + std::to_string(server.port()));
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // xclip reads it.
  std::ofstream(file) << "vom Server";
  // With -quiet, xclip stays in the foreground and holds the server's clipboard while it runs.
  test::ChildProcess owner({"xclip", "-i", "-selection", "clipboard", "-quiet", file.string()},
                           {"DISPLAY=" + server.display()});
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->text() == QStringLiteral("vom Server"); }, kWait));
  std::filesystem::remove(file);

  // Neither activation nor "Zwischenablage senden" sends it back: the next
  // text from here is the only new owner of the server's clipboard.
  x.watchClipboardOwner();
  v.session().syncClipboardToRemote(false);
  v.session().sendClipboard();
  QGuiApplication::clipboard()->setText(QStringLiteral("Marke"));
  v.session().syncClipboardToRemote(false);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return test::run_with_display(server.display(), {"xclip", "-o", "-selection", "clipboard"}) ==
               std::optional<std::string>("Marke");
      },
      kWait));
  EXPECT_EQ(x.clipboardOwnerChanges(), 1);
}

TEST_F(RealServerTest, X11vncKeepsItsSizeWhenAskedToResize) {
  START_SERVER(server, .x11vnc = true, .width = 400, .height = 300);
  XScreen x(server.display());
  x.drawPattern(400, 300, 8);
  ViewerWindow& v = open(server.port());
  ASSERT_TRUE(waitConnected());
  EXPECT_TRUE(waitScreen(x));
  v.resizeRemote();
  // A later change of the screen arrives at the old size.
  x.drawPattern(400, 300, 9);
  EXPECT_TRUE(waitScreen(x));
  EXPECT_EQ(v.canvas().fbSize(), QSize(400, 300));
  EXPECT_EQ(v.subtitle(), QStringLiteral("VNC · 400×300 · ohne Passwort"));
}

TEST_F(RealServerTest, XvncTurningThisComputerAwayIsWaitedOut) {
  // Xvnc turns an address away after five connections without a login, here
  // for three seconds from the fifth.
  START_SERVER(server, .password = std::string("tide1234"), .blacklist_timeout = 3);
  viewer_ = std::make_unique<ViewerWindow>(
      model(),
      ViewerSession::Target{"Testserver", "127.0.0.1", server.port(), std::nullopt, "tide1234", "hs/7"},
      ViewerSession::Wiring{coreSessions(), mainThreadExecutor(), 1s});
  viewer_->show();
  // Five TCP connections closed without a handshake count as five failed logins, so Xvnc turns the
  // next attempt away for three seconds.
  for (int i = 0; i < 5; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  viewer_->session().connectSession();
  // Turned away, the session schedules another attempt instead of ending, and shows the reason on
  // the overlay.
  ASSERT_TRUE(QTest::qWaitFor([this] { return viewer_->session().retryPending(); }, kWait));
  const auto* shown = std::get_if<phase::Disconnected>(&viewer_->session().state().phase());
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->reason.startsWith(QStringLiteral(
      "Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend. Neuer Versuch in ")))
      << shown->reason.toStdString();
  EXPECT_TRUE(viewer_->overlay().isVisible());
  // An attempt once the server's time is up gets in.
  ASSERT_TRUE(waitConnected());
  EXPECT_TRUE(viewer_->windowTitle().endsWith(QStringLiteral("· VNC-Passwort")));
}

TEST_F(RealServerTest, ASessionEndingJustBeforeAReconnectLeavesTheNewOneAlone) {
  testing::ScriptedRfbServer server;
  // Shared and atomic because copies of the executor may outlive this scope and be called from
  // other threads.
  auto posted = std::make_shared<std::atomic<int>>(0);
  const bindings::Executor main = mainThreadExecutor();
  // The count rises when a job is posted, before the main thread runs it.
  ViewerWindow& v = open(server.port(), std::nullopt, [posted, main](bindings::Job job) {
    ++*posted;
    main(std::move(job));
  });
  ASSERT_TRUE(waitConnected());
  ASSERT_EQ(server.connections(), 1u);

  // The server ends the first connection; its disconnected event is posted
  // but not handled yet when the user reconnects.
  const int before = *posted;
  server.close(0);
  // Sleeping does not handle Qt events, so the posted disconnected event stays queued: at most
  // 2000 × 5 ms = 10 s.
  for (int i = 0; i < 2000 && *posted == before; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(*posted, before);
  // The stale disconnected event is handled only after this reconnect; the checks below show it
  // left the new session's stats timer and canvas in place.
  v.session().reconnect();
  ASSERT_TRUE(waitConnected());
  ASSERT_EQ(server.connections(), 2u);
  EXPECT_TRUE(v.session().statsTimerActive());
  EXPECT_TRUE(v.canvas().hasSession());

  // Input reaches the new connection.
  QTest::keyClick(&v.canvas(), Qt::Key_A);
  // 0x61 is the keysym of 'a'; index 1 is the second connection.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.keysPressed(1) == std::vector<std::uint32_t>{0x61}; }, kWait));
}

} // namespace
} // namespace tdw::app
