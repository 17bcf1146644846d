// The viewer against a hostile VNC server: floods of size changes and cursor
// images that once kept the main thread busy for minutes. The viewer runs as
// the program runs it, in a process of its own (tools/viewer_probe.cpp); the
// server here floods it as soon as it shows the remote screen. Whatever the
// server sends, the main thread answers its timer within 250 ms, the process
// is idle 2 s after the server has stopped, SIGTERM ends it with status 0,
// its memory grows by less than two pictures of the largest size plus
// 100 MB, and the viewer ends at the size the server sent last. A remote
// screen there is no memory for ends its session, and nothing else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/build_paths.h"
#include "support/vnc_script_server.h"

extern char** environ;

namespace tdw::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer makes every copy of a picture many times slower and keeps
// shadow memory several times its size: under it the bounds on time and
// memory say nothing about the program, and only the outcome is checked.
constexpr bool kBoundsHold = false;
#else
constexpr bool kBoundsHold = true;
#endif

constexpr std::int32_t kDesktopSize = -223;
constexpr std::int32_t kCursor = -239;
constexpr std::uint16_t kWidest = 7680;
constexpr std::uint16_t kTallest = 4320;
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

// ---- what the server sends

void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void putRect(std::vector<std::uint8_t>& out, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
             std::int32_t encoding) {
  putU16(out, x);
  putU16(out, y);
  putU16(out, w);
  putU16(out, h);
  const auto e = static_cast<std::uint32_t>(encoding);
  putU16(out, static_cast<std::uint16_t>(e >> 16));
  putU16(out, static_cast<std::uint16_t>(e));
}

std::vector<std::uint8_t> updateHeader(std::uint16_t rects) {
  std::vector<std::uint8_t> out = {0, 0};
  putU16(out, rects);
  return out;
}

struct Size {
  std::uint16_t width;
  std::uint16_t height;
};

// Sends the flood; returns the remote screen's size after it.
using Flood = std::function<Size(test::RfbPeer&)>;

// One update of 2,000 DesktopSize rectangles, each a change (24 KB).
Size desktopSizesInOneUpdate(test::RfbPeer& peer) {
  std::vector<std::uint8_t> update = updateHeader(2000);
  for (int i = 0; i < 2000; ++i) {
    putRect(update, 0, 0, kWidest, i % 2 == 0 ? kTallest - 1 : kTallest, kDesktopSize);
  }
  peer.send(update);
  return {kWidest, kTallest};
}

// Updates of one DesktopSize rectangle each, the size switching between 8K
// and 4K, for three seconds.
Size alternatingSizes(test::RfbPeer& peer) {
  const Size sizes[] = {{kWidest, kTallest}, {3840, 2160}};
  // A small send queue: what the server has sent is then on its way to the
  // viewer, not megabytes of it still waiting in this side's kernel.
  const int queue = 64 * 1024;
  ::setsockopt(peer.fd(), SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue);
  const auto end = Clock::now() + 3s;
  std::size_t sent = 0;
  while (Clock::now() < end) {
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 64; ++i, ++sent) {
      const std::vector<std::uint8_t> header = updateHeader(1);
      batch.insert(batch.end(), header.begin(), header.end());
      putRect(batch, 0, 0, sizes[sent % 2].width, sizes[sent % 2].height, kDesktopSize);
    }
    peer.send(batch);
  }
  return sizes[(sent - 1) % 2];
}

// 300 updates of one cursor image of 1024 × 1024 each, every one another
// hot spot; the screen keeps the size of the greeting. Under
// ThreadSanitizer, which checks only the outcome here, 30 of them: it takes
// about a third of a second for each.
Size cursorImages(test::RfbPeer& peer) {
  constexpr std::uint16_t kSide = 1024;
  constexpr std::uint16_t kImages = kBoundsHold ? 300 : 30;
  std::vector<std::uint8_t> image(std::size_t{kSide} * kSide * 4 + std::size_t{kSide} / 8 * kSide, 0xFF);
  for (std::uint16_t i = 0; i < kImages; ++i) {
    std::vector<std::uint8_t> update = updateHeader(1);
    putRect(update, i, i, kSide, kSide, kCursor);
    peer.send(update);
    std::fill_n(image.begin(), 4, static_cast<std::uint8_t>(i));
    peer.send(image);
  }
  return {640, 480};
}

// ---- the viewer's process

std::vector<char*> cStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The name and the processor time in seconds of a stat file of /proc: the
// user time alone, or with the system time. The first touch of the memory of
// an 8K picture costs the kernel anything from a few milliseconds to seconds
// of reclaiming its page cache, depending on what else the machine did
// before (seen: 2.5 s of system time for one picture after a build): what the
// viewer does itself is its user time, but it is not done before the kernel
// is.
std::pair<std::string, double> cpuSecondsIn(const std::filesystem::path& stat_file, bool with_system) {
  std::ifstream stat(stat_file);
  std::string text;
  std::getline(stat, text);
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {};
  // utime and stime are the 14th and 15th fields of the line, counted with
  // the name in parentheses as the 2nd.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || (i == 15 && with_system)) ticks += std::stol(field);
  }
  return {text.substr(open + 1, close - open - 1),
          static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

// tools/viewer_probe.cpp in a process of its own, its standard output read
// line by line; a line to its standard input starts its measuring.
class Probe {
 public:
  // `environment`: entries added to this process's environment.
  explicit Probe(std::uint16_t port, const std::vector<std::string>& environment = {}) {
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {test::viewer_probe(), std::to_string(port)};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.insert(env.end(), environment.begin(), environment.end());
    for (std::string& entry : env) {
      if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":quarantine_size_mb=16";
    }
    const auto argv = cStrings(args);
    const auto envp = cStrings(env);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    fd_ = out[0];
    in_ = in[1];
  }
  ~Probe() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (in_ >= 0) ::close(in_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool started() const { return pid_ > 0; }

  // Starts the probe's measuring of the main thread.
  void startMeasuring() const { (void)!::write(in_, "flood\n", 6); }

  // The next line of the probe's output, without its end; none at its end
  // or after `limit`.
  std::optional<std::string> line(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (true) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The number after `name` on the next line, which must be that one.
  std::optional<long> value(const std::string& name, std::chrono::milliseconds limit) {
    const auto text = line(limit);
    if (!text || text->rfind(name + " ", 0) != 0) return std::nullopt;
    return std::stol(text->substr(name.size() + 1));
  }

  // User and system time so far, in seconds, of each thread by its name
  // and of the whole process, threads that have ended included (under "").
  // The whole process's under "", each thread's under its name.
  std::map<std::string, double> cpuSeconds(bool with_system = false) const {
    std::map<std::string, double> seconds;
    const std::string process = "/proc/" + std::to_string(pid_);
    if (!std::filesystem::exists(process + "/task")) return seconds;
    seconds[""] = cpuSecondsIn(process + "/stat", with_system).second;
    for (const auto& thread : std::filesystem::directory_iterator(process + "/task")) {
      const auto [name, used] = cpuSecondsIn(thread.path() / "stat", with_system);
      if (!name.empty()) seconds[name] += used;
    }
    return seconds;
  }

  void terminate() const { ::kill(pid_, SIGTERM); }

  // The wait status once the process has ended within `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int in_ = -1;
  std::string buffer_;
};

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

  Probe probe(server.port());
  ASSERT_TRUE(probe.started());
  const std::optional<long> connected_kb = probe.value("connected", 60s);
  probe.startMeasuring();
  go.set_value();
  ASSERT_TRUE(connected_kb) << "the viewer did not connect";

  auto stop_future = stopped.get_future();
  ASSERT_EQ(stop_future.wait_for(120s), std::future_status::ready) << "the flood did not get through";
  // Idle 2 s after the server stopped: hardly any processor time of its own
  // in the second after that.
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
    EXPECT_LE(*longest_gap_ms, 250);
    EXPECT_LT(busy, 0.1) << "busy threads:" << busy_threads;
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
      std::vector<std::uint8_t> update = updateHeader(1);
      putRect(update, 0, 0, kWidest, kTallest, kDesktopSize);
      peer.send(update);
      closed = peer.wait_closed(60000);
    });
    Probe probe(server.port(), {c.environment});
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
                         ::testing::Values(Case{"DesktopSizesInOneUpdate", desktopSizesInOneUpdate},
                                           Case{"AlternatingSizes", alternatingSizes},
                                           Case{"CursorImages", cursorImages}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace tdw::app
