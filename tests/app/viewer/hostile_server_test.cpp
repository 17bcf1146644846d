// The viewer against a hostile VNC server: floods of size changes and cursor
// images that once kept the main thread busy for minutes. The viewer runs as
// the program runs it, in a process of its own (tools/viewer_probe.cpp); the
// server here floods it as soon as it shows the remote screen. Whatever the
// server sends, the main thread never stops answering its timer for seconds,
// the process is not spinning 2 s after the server has stopped, SIGTERM ends
// it with status 0, its memory grows by less than two pictures of the
// largest size plus 100 MB, and the viewer ends at the size the server sent
// last. A remote screen there is no memory for ends its session, and
// nothing else. How long the main thread is away during a flood and how
// much it works after it are measured by bench/viewer/hostile_flood_bench.cpp.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/build_paths.h"
#include "support/vnc_script_server.h"
#include "viewer/hostile_floods.h"
#include "viewer/probe_process.h"

namespace tdw::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Flood;
using testing::kTallest;
using testing::kWidest;
using testing::ProbeProcess;
using testing::Size;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer makes every copy of a picture many times slower and keeps
// shadow memory several times its size: under it the bounds on time and
// memory say nothing about the program, and only the outcome is checked.
constexpr bool kBoundsHold = false;
#else
constexpr bool kBoundsHold = true;
#endif

// One picture of the largest size, 4 bytes a pixel.
constexpr long kPictureKb = long{kWidest} * kTallest * 4 / 1024;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps a shadow byte for every eight bytes that pass
// through its allocator, and the shadow stays resident once written: in the
// flood of alternating sizes about 50 MB of it, which the program without
// the sanitizer does not have.
constexpr long kSanitizerKb = 64 * 1024;
#else
constexpr long kSanitizerKb = 0;
#endif
// Bounds only a fault reaches: the main thread away for seconds (a hang),
// and half of a processor second used in one second well after the flood (a
// busy loop). A loaded machine stays far below them; how far below is
// measured by bench/viewer/hostile_flood_bench.cpp.
constexpr long kHangMs = 5000;
constexpr double kBusyLoopSeconds = 0.5;

// 300 cursor images; under ThreadSanitizer, which checks only the outcome
// here, 30 of them: it takes about a third of a second for each.
Size cursorImages(test::RfbPeer& peer) { return testing::cursorImages(peer, kBoundsHold ? 300 : 30); }

struct Case {
  const char* name;
  Flood flood;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HostileServerTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostileServerTest, KeepsTheViewerResponsiveAndEndsOnSigterm) {
  std::promise<void> go;
  std::promise<Clock::time_point> stopped;
  std::promise<Size> last_size;
  auto go_signal = go.get_future().share();
  // The server greets with a small screen, floods once the viewer shows it,
  // and then holds the connection without a word until the viewer leaves.
  test::RfbScriptServer server([&, go_signal, flood = GetParam().flood](test::RfbPeer& peer) {
    peer.accept_none_38(640, 480, "Flut");
    peer.read_setup();
    go_signal.wait();
    last_size.set_value(flood(peer));
    stopped.set_value(Clock::now());
    peer.wait_closed(120000);
  });

  ProbeProcess probe(test::viewer_probe(), server.port());
  ASSERT_TRUE(probe.started());
  const std::optional<long> connected_kb = probe.value("connected", 60s);
  probe.startMeasuring();
  go.set_value();
  ASSERT_TRUE(connected_kb) << "the viewer did not connect";

  auto stop_future = stopped.get_future();
  ASSERT_EQ(stop_future.wait_for(120s), std::future_status::ready) << "the flood did not get through";
  // Not spinning 2 s after the server stopped: in the second after that, the
  // processor time it uses is far from a whole second.
  std::this_thread::sleep_until(stop_future.get() + 2s);
  auto before = probe.cpuSeconds();
  std::this_thread::sleep_for(1s);
  double busy = 0;
  std::string busy_threads;
  for (const auto& [thread, seconds] : probe.cpuSeconds()) {
    const double used = seconds - before[thread];
    if (thread.empty()) {
      busy = used;
    } else if (used > 0) {
      busy_threads += " " + thread + " " + std::to_string(used).substr(0, 4) + " s";
    }
  }
  // Under ThreadSanitizer the viewer may still be working through the flood
  // seconds later (seen on two cores: a frame of 8K taken 1.4 s after the
  // last size came in, and the one of the last size after that); its
  // outcome is checked once a second passes in which neither it nor the
  // kernel on its behalf does much work, within a minute.
  for (int second = 0; !kBoundsHold && second < 60; ++second) {
    const double at = probe.cpuSeconds(true)[""];
    std::this_thread::sleep_for(1s);
    if (probe.cpuSeconds(true)[""] - at < 0.1) break;
  }

  probe.terminate();
  const std::optional<long> longest_gap_ms = probe.value("longest-gap-ms", 30s);
  const std::optional<long> peak_kb = probe.value("peak-kb", 5s);
  const std::optional<std::string> picture = probe.line(5s);
  const std::optional<int> status = probe.waitForExit(30s);
  ASSERT_TRUE(status) << "SIGTERM did not end the viewer";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  ASSERT_TRUE(longest_gap_ms && peak_kb && picture);
  EXPECT_EQ(server.finish(), "");

  const Size last = last_size.get_future().get();
  EXPECT_EQ(*picture, "picture " + std::to_string(last.width) + " " + std::to_string(last.height));
  const long grown_kb = *peak_kb - *connected_kb;
  std::printf("[ measured ] longest gap %ld ms, busy %.2f s in the third second after the flood, "
              "memory %ld MB at connect, peak %ld MB (grown by %ld MB); busy threads:%s\n",
              *longest_gap_ms, busy, *connected_kb / 1024, *peak_kb / 1024, grown_kb / 1024, busy_threads.c_str());
  if (kBoundsHold) {
    EXPECT_LE(*longest_gap_ms, kHangMs);
    EXPECT_LT(busy, kBusyLoopSeconds) << "busy threads:" << busy_threads;
    EXPECT_LT(grown_kb, 2 * kPictureKb + 100 * 1024 + kSanitizerKb);
  }
}

// The remote screen grows to 8K while the memory for it runs short: in an
// address space capped below the core's framebuffer, or between it and the
// frame that hands it over (one picture of the largest size is 132 MB), or
// for the viewer's picture alone. The session ends with the screen's size
// on its card, and the program goes on until SIGTERM ends it with status 0.
TEST(HostileServerMemoryTest, AScreenWithoutMemoryEndsOnlyItsSession) {
  const struct {
    const char* name;
    std::string environment;
  } cases[] = {
      {"framebuffer", "TDW_PROBE_MAPPED_LIMIT=" + std::to_string(64L << 20)},
      {"frame", "TDW_PROBE_MAPPED_LIMIT=" + std::to_string(200L << 20)},
      {"picture", "TDW_PROBE_NO_PICTURE_FROM=" + std::to_string(long{kWidest} * kTallest)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> go;
    auto go_signal = go.get_future().share();
    std::atomic<bool> closed = false;
    test::RfbScriptServer server([&, go_signal](test::RfbPeer& peer) {
      peer.accept_none_38(640, 480, "Klein");
      peer.read_setup();
      go_signal.wait();
      std::vector<std::uint8_t> update = testing::updateHeader(1);
      testing::putRect(update, 0, 0, kWidest, kTallest, testing::kDesktopSizeEncoding);
      peer.send(update);
      closed = peer.wait_closed(60000);
    });
    ProbeProcess probe(test::viewer_probe(), server.port(), {c.environment});
    ASSERT_TRUE(probe.started());
    const bool connected = probe.value("connected", 60s).has_value();
    go.set_value();
    ASSERT_TRUE(connected) << "the viewer did not connect";
    EXPECT_EQ(probe.line(60s), "ended Nicht genug Speicher für einen Bildschirm von 7680 × 4320");
    EXPECT_EQ(server.finish(), "");
    EXPECT_TRUE(closed) << "the session was not ended";

    probe.terminate();
    EXPECT_TRUE(probe.value("longest-gap-ms", 30s));
    const std::optional<int> status = probe.waitForExit(30s);
    ASSERT_TRUE(status) << "SIGTERM did not end the viewer";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }
}

INSTANTIATE_TEST_SUITE_P(Floods, HostileServerTest,
                         ::testing::Values(Case{"DesktopSizesInOneUpdate", testing::desktopSizesInOneUpdate},
                                           Case{"AlternatingSizes", testing::alternatingSizes},
                                           Case{"CursorImages", cursorImages}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace tdw::app
