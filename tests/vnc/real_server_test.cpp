/*
 * Tests VncSession against a real VNC server that each test starts on its own display: Xvnc by
 * default, or x11vnc when the options ask for it. XScreen draws known content into that display
 * through Xlib and reads the root window back as the reference picture. ViewerCopy rebuilds the
 * remote screen from the frames the session hands out. sync_to keeps taking frames until the copy
 * matches the reference, so each check waits for the server rather than for a fixed delay. Events
 * the session reports are caught by a VncEventRecorder, and tests wait on them one at a time.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/vnc_event_recorder.h"
#include "support/vnc_real_server.h"
#include "vnc/session.h"

namespace tdw::vnc {
namespace {

using namespace std::chrono_literals;
using test::VncEventRecorder;
using test::VncTestServer;

// A picture as 0x00RRGGBB values.
struct Picture {
  // Pixels are stored row by row, width × height of them, each masked to 24 bits so that pictures
  // from Xlib and from the viewer compare equal.
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const Picture&) const = default;
};

// An Xlib connection to the test server's display.
class XScreen {
public:
  // XOpenDisplay returns null when the display cannot be opened, so callers must check ok() before
  // using dpy() or root().
  explicit XScreen(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~XScreen() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  Display* dpy() const { return dpy_; }
  Window root() const { return DefaultRootWindow(dpy_); }

  // Known content: gradients, solid blocks, stripes and a noisy patch.
  void draw_pattern(int width, int height, unsigned seed) {
    // The buffer is handed to XCreateImage below as 32-bit pixels with a bytes-per-line of 0, so
    // Xlib takes each row to be width × 4 bytes, which matches this vector's layout.
    std::vector<std::uint32_t> data(std::size_t(width) * height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t v;
        // Top third: red rises with x and green with y, and blue wraps with x + y. For example,
        // with width 320 and x = 160, red is 160 × 255 / 320 = 127.
        if (y < height / 3) {
          v = std::uint32_t((x * 255 / width) << 16 | (y * 255 / height) << 8 | ((x + y + seed * 40) & 0xFF));
        } else if (x < width / 2) {
          // Left half below the top third: 16-pixel blocks in one blue where (x/16 + y/16 + seed)
          // is a multiple of 3, and 8-pixel light and dark vertical stripes elsewhere.
          v = ((x / 16 + y / 16 + seed) % 3 == 0) ? 0x2040C0 : ((x / 8) % 2 ? 0xF0F0F0 : 0x101010);
        } else if (y > height * 3 / 4 && x > width * 3 / 4) {
          // Bottom-right corner beyond three quarters of each side: pseudo-random noise from a
          // running state, so it cannot be compressed well and still changes with the seed.
          state = state * 1664525u + 1013904223u;
          v = state >> 8;
        } else {
          // The rest is flat green, shifted by the seed's low four bits so that each seed gives a
          // different colour.
          v = 0x30A050 + (seed & 0xF);
        }
        data[std::size_t(y) * width + x] = v & 0xFFFFFF;
      }
    }
    XImage* image = XCreateImage(dpy_, DefaultVisual(dpy_, DefaultScreen(dpy_)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(data.data()), unsigned(width), unsigned(height), 32, 0);
    XPutImage(dpy_, root(), DefaultGC(dpy_, DefaultScreen(dpy_)), image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    // The pixels belong to the vector, so the image's data pointer is cleared first. Otherwise
    // XDestroyImage would free memory that the vector frees again.
    image->data = nullptr;  // owned by the vector
    XDestroyImage(image);
    // XSync makes the drawing reach the server before the caller grabs the screen or a session
    // reads it.
    XSync(dpy_, False);
  }

  Picture grab() {
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy_, root(), &attrs);
    // Reads the whole root window, which also picks up a size changed by a desktop resize.
    XImage* image = XGetImage(dpy_, root(), 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    Picture p{attrs.width, attrs.height, {}};
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.pixels[std::size_t(y) * p.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }

private:
  Display* dpy_;
};

// The viewer's copy of the remote screen, fed with take_frame.
struct ViewerCopy {
  Picture picture;
  void apply(const FrameUpdate& f) {
    // A change in framebuffer size replaces the picture with a zeroed one of the new size before
    // the rectangle is drawn in.
    if (int(f.fb_width) != picture.width || int(f.fb_height) != picture.height) {
      picture = Picture{int(f.fb_width), int(f.fb_height), std::vector<std::uint32_t>(std::size_t(f.fb_width) * f.fb_height)};
    }
    for (std::uint32_t r = 0; r < f.height; ++r) {
      for (std::uint32_t c = 0; c < f.width; ++c) {
        // Frame pixels take four bytes each, in blue, green, red order with a fourth byte after
        // them. The byte offset for a pixel is (row × width + column) × 4.
        const std::uint8_t* p = &f.pixels[(std::size_t(r) * f.width + c) * 4];
        // Frame rectangles are placed at their f.x, f.y offset inside the full framebuffer.
        picture.pixels[std::size_t(f.y + r) * picture.width + f.x + c] = std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
      }
    }
  }
};

// Mean absolute difference per channel; infinite when the sizes differ.
double mean_difference(const Picture& a, const Picture& b) {
  // An empty picture counts as infinitely different, so a copy that has not yet received a frame
  // can never pass even a zero tolerance.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return INFINITY;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16}) sum += std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF));
  // Dividing by three channels per pixel means that, for example, every pixel being off by 6 in a
  // single channel gives a mean of 2.
  return sum / (3.0 * a.pixels.size());
}

// Takes frames until the copy matches the reference within `tolerance`.
double sync_to(VncSession& session, ViewerCopy& copy, const Picture& reference, double tolerance,
               std::chrono::milliseconds limit = 15s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  double diff = INFINITY;
  while (std::chrono::steady_clock::now() < end) {
    while (auto frame = session.take_frame()) copy.apply(*frame);
    diff = mean_difference(copy.picture, reference);
    if (diff <= tolerance) break;
    std::this_thread::sleep_for(20ms);
  }
  // On timeout the last difference is returned, and callers then compare it against the tolerance
  // themselves.
  return diff;
}

VncConfig config_for(const VncTestServer& server) {
  VncConfig c;
  c.host = "127.0.0.1";
  c.port = server.port();
  c.quality = 10;
  return c;
}

// The ASSERT inside means the macro only works in functions that return void, such as test bodies.
// It prints the server's reason when the server fails to start.
#define START_SERVER(var, ...)                         \
  VncTestServer var(VncTestServer::Options{__VA_ARGS__}); \
  ASSERT_TRUE(var.ok()) << var.reason()

TEST(XvncSession, EachEncodingReproducesTheScreen) {
  START_SERVER(server);
  XScreen x(server.display());
  ASSERT_TRUE(x.ok());
  struct Case {
    const char* encoding;
    std::uint8_t quality;
    const char* stats_name;
    double tolerance;
  };
  // Lossless encodings must match exactly. Tight at quality 6 is lossy, so a mean channel
  // difference of up to 6 is accepted.
  const Case cases[] = {
      {"raw", 10, "Raw", 0},     {"hextile", 10, "Hextile", 0}, {"zrle", 10, "ZRLE", 0},
      {"tight", 10, "Tight", 0}, {"tight", 6, "Tight", 6.0},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " q" + std::to_string(c.quality));
    // Each case draws with the next seed, so every session syncs to content that differs from the
    // previous case.
    x.draw_pattern(320, 240, seed++);
    const Picture reference = x.grab();
    auto recorder = std::make_shared<VncEventRecorder>();
    VncConfig config = config_for(server);
    config.encoding = c.encoding;
    config.quality = c.quality;
    auto session = VncSession::create(config, recorder);
    auto connected = recorder->wait_for<events::Connected>();
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->width, 320u);
    // "keine" is the security name the session reports when the server asks for no authentication.
    EXPECT_EQ(connected->security, "keine");
    ViewerCopy copy;
    EXPECT_LE(sync_to(*session, copy, reference, c.tolerance), c.tolerance);
    // The stats name the encoding that the server actually used for updates, which checks that the
    // requested encoding was negotiated.
    EXPECT_EQ(session->stats().encoding, c.stats_name);
    EXPECT_GT(session->stats().total_bytes, 0u);
  }
}

TEST(XvncSession, CopyRectCursorAndDesktopResize) {
  START_SERVER(server);
  XScreen x(server.display());
  ASSERT_TRUE(x.ok());
  x.draw_pattern(320, 240, 42);
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(config_for(server), recorder);
  ASSERT_TRUE(recorder->wait_for<events::Connected>());
  ViewerCopy copy;
  ASSERT_EQ(sync_to(*session, copy, x.grab(), 0), 0);

  // Moving an area makes the server send CopyRect.
  XCopyArea(x.dpy(), x.root(), x.root(), DefaultGC(x.dpy(), DefaultScreen(x.dpy())), 0, 0, 150, 100, 130, 90);
  XSync(x.dpy(), False);
  EXPECT_EQ(sync_to(*session, copy, x.grab(), 0), 0);

  Cursor cross = XCreateFontCursor(x.dpy(), XC_crosshair);
  XDefineCursor(x.dpy(), x.root(), cross);
  XSync(x.dpy(), False);
  session->pointer(200, 150, 0);  // the server shows the cursor under the pointer
  auto cursor = recorder->wait_for<events::Cursor>(10s);
  ASSERT_TRUE(cursor);
  EXPECT_GT(cursor->width, 0u);
  // The cursor image takes four RGBA bytes per pixel.
  EXPECT_EQ(cursor->rgba.size(), std::size_t(cursor->width) * cursor->height * 4);

  session->set_desktop_size(400, 300);
  auto resized = recorder->wait_for<events::Resized>(10s);
  ASSERT_TRUE(resized);
  EXPECT_EQ(*resized, (events::Resized{400, 300}));
  // The grab reads the root window at its new 400 × 300 size, so a match also proves that the copy
  // was resized.
  EXPECT_EQ(sync_to(*session, copy, x.grab(), 0), 0);
  EXPECT_EQ(copy.picture.width, 400);
  session->disconnect();
  // A disconnect that the viewer asks for produces no Disconnected event.
  EXPECT_TRUE(recorder->quiet_for(200ms));
  EXPECT_EQ(recorder->count<events::Disconnected>(), 0u);
}

TEST(XvncSession, VncPassword) {
  START_SERVER(server, .password = "tide1234");
  // The correct password and a wrong one. Each gets its own session against the same server.
  for (const char* password : {"tide1234", "falsch"}) {
    SCOPED_TRACE(password);
    auto recorder = std::make_shared<VncEventRecorder>();
    VncConfig config = config_for(server);
    config.password = password;
    auto session = VncSession::create(config, recorder);
    if (std::string(password) == "tide1234") {
      auto connected = recorder->wait_for<events::Connected>();
      ASSERT_TRUE(connected);
      EXPECT_EQ(connected->security, "VNC-Passwort");
    } else {
      auto gone = recorder->wait_for<events::Disconnected>();
      ASSERT_TRUE(gone);
      EXPECT_TRUE(gone->auth_failed);
      // Only the prefix is fixed; the rest of the reason comes from the server.
      EXPECT_EQ(gone->reason.rfind("Anmeldung fehlgeschlagen", 0), 0u) << gone->reason;
    }
  }
  auto recorder = std::make_shared<VncEventRecorder>();
  // With no password configured, the session ends with the auth flag set and also reports that
  // credentials are required, exactly once.
  auto session = VncSession::create(config_for(server), recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{"Zugangsdaten erforderlich", true}));
  EXPECT_EQ(recorder->count<events::CredentialsRequired>(), 1u);
}

TEST(XvncSession, TurnedAwayAfterConnectionsWithoutLogin) {
  START_SERVER(server, .password = "tide1234");
  // Xvnc counts every connection that closes before logging in; after five
  // it turns the address away for a while.
  for (int i = 0; i < 5; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.port());
    // Each connection closes before the handshake, which is what the server counts against the
    // address.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  auto recorder = std::make_shared<VncEventRecorder>();
  VncConfig config = config_for(server);
  config.password = "tide1234";
  auto session = VncSession::create(config, recorder);
  auto gone = recorder->wait_for<events::Disconnected>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, (events::Disconnected{
                       "Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend.", false}));
  const auto seen = recorder->events();
  // Exactly a Blocked event followed by the Disconnected one. The lockout is not reported as an
  // authentication failure.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<events::Blocked>(seen[0]));
}

// Reads key presses from a focused window of the test display.
class KeyWindow {
public:
  explicit KeyWindow(XScreen& x) : x_(x) {
    // A 100 × 100 window at the origin that only selects key presses, so the event queue holds
    // nothing else.
    window_ = XCreateSimpleWindow(x.dpy(), x.root(), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(x.dpy(), window_, KeyPressMask);
    XMapRaised(x.dpy(), window_);
    // The window must be mapped and known to the server before it can take the input focus, hence
    // the sync between the two steps.
    XSync(x.dpy(), False);
    XSetInputFocus(x.dpy(), window_, RevertToParent, CurrentTime);
    XSync(x.dpy(), False);
  }
  ~KeyWindow() { XDestroyWindow(x_.dpy(), window_); }

  // Key presses as (keysym without modifiers, text with them), until `done`
  // says enough arrived.
  using Presses = std::vector<std::pair<KeySym, std::string>>;
  // Polls with 10 ms sleeps rather than blocking in XNextEvent, so the 10 s limit is always
  // honoured. On timeout it returns whatever arrived.
  Presses presses(const std::function<bool(const Presses&)>& done) {
    Presses out;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done(out) && std::chrono::steady_clock::now() < end) {
      if (!XPending(x_.dpy())) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      XEvent ev;
      XNextEvent(x_.dpy(), &ev);
      if (ev.type != KeyPress) continue;
      char text[16] = {};
      KeySym sym = 0;
      // XLookupString applies the modifiers to produce the text, while XLookupKeysym with index 0
      // gives the unshifted keysym. This lets Ctrl and Alt be identified even though they produce
      // no text.
      const int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
      out.emplace_back(XLookupKeysym(&ev.xkey, 0), std::string(text, std::size_t(n)));
    }
    return out;
  }

private:
  XScreen& x_;
  Window window_;
};

TEST(XvncSession, InputReachesTheServer) {
  START_SERVER(server);
  XScreen x(server.display());
  ASSERT_TRUE(x.ok());
  auto recorder = std::make_shared<VncEventRecorder>();
  auto session = VncSession::create(config_for(server), recorder);
  ASSERT_TRUE(recorder->wait_for<events::Connected>());

  // Pointer position and a held button.
  session->pointer(123, 45, 1);
  bool seen = false;
  // Polls the server's pointer state for up to 200 × 20 ms = 4 s until the position and button 1
  // show up.
  for (int i = 0; i < 200 && !seen; ++i) {
    Window r, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(x.dpy(), x.root(), &r, &child, &rx, &ry, &wx, &wy, &mask);
    seen = rx == 123 && ry == 45 && (mask & Button1Mask);
    if (!seen) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(seen);
  // Releases the button so that it does not stay held during the key tests.
  session->pointer(123, 45, 0);

  // Typed text and single keys.
  {
    KeyWindow keys(x);
    session->type_text("Hallo 1");
    auto text_of = [](const KeyWindow::Presses& presses) {
      std::string text;
      for (const auto& p : presses) text += p.second;
      return text;
    };
    // Stops once the seven characters of "Hallo 1" have arrived.
    auto typed = keys.presses([&](const KeyWindow::Presses& p) { return text_of(p).size() >= 7; });
    EXPECT_EQ(text_of(typed), "Hallo 1");
  }
  {
    KeyWindow keys(x);
    session->send_ctrl_alt_del();
    auto pressed = keys.presses([](const KeyWindow::Presses& p) { return p.size() >= 3; });
    ASSERT_EQ(pressed.size(), 3u);
    EXPECT_EQ(pressed[0].first, KeySym(XK_Control_L));
    EXPECT_EQ(pressed[1].first, KeySym(XK_Alt_L));
    EXPECT_EQ(pressed[2].first, KeySym(XK_Delete));
  }

  // Clipboard from the viewer to the server...
  session->clipboard("von Tidewell");
  std::optional<std::string> pasted;
  for (int i = 0; i < 100; ++i) {
    // The viewer's clipboard reaches the server asynchronously, so xclip is retried for up to 100
    // × 50 ms = 5 s.
    pasted = test::run_with_display(server.display(), {"xclip", "-o", "-selection", "clipboard"});
    if (pasted == "von Tidewell") break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(pasted, "von Tidewell");

  // ...and from the server to the viewer.
  const auto file = std::filesystem::temp_directory_path() / ("tdw-clip-" + std::to_string(server.port()));
  std::ofstream(file) << "vom Server";
  // xclip takes ownership of the server's clipboard in the foreground and serves the selection at
  // most twice before it exits.
  test::ChildProcess owner({"xclip", "-i", "-selection", "clipboard", "-quiet", "-loops", "2", file.string()},
                           {"DISPLAY=" + server.display()});
  auto clip = recorder->wait_for<events::Clipboard>(10s);
  // The file is removed once the event arrives or the wait times out, before the assertions can
  // end the test.
  std::filesystem::remove(file);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->text, "vom Server");
}

TEST(X11vncSession, OlderProtocolVersionsAndItsTightEncoder) {
  // Each protocol version gets its own x11vnc server, and with it a fresh display and session.
  for (const char* version : {"3.3", "3.7"}) {
    SCOPED_TRACE(version);
    START_SERVER(server, .x11vnc = true, .rfb_version = version);
    XScreen x(server.display());
    ASSERT_TRUE(x.ok());
    x.draw_pattern(320, 240, 7);
    auto recorder = std::make_shared<VncEventRecorder>();
    VncConfig config = config_for(server);
    config.encoding = "tight";
    auto session = VncSession::create(config, recorder);
    auto connected = recorder->wait_for<events::Connected>();
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->security, "keine");
    ViewerCopy copy;
    EXPECT_EQ(sync_to(*session, copy, x.grab(), 0), 0);
    EXPECT_EQ(session->stats().encoding, "Tight");
  }
}

} // namespace
} // namespace tdw::vnc
