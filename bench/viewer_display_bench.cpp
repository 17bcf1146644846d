// The built-in viewer's display path against TigerVNC's vncviewer: CPU time
// of the whole client process (socket, decoding, framebuffer, repaint of the
// window) per framebuffer update, at 1280 x 800. Both clients get the same
// server stream recorded from Xvnc (about 200 updates of desktop activity:
// text scrolling, a window moving a step each update, a photo changing every
// second; one stream per encoding, see tests/data/vnc/streams), replayed by
// a small server on loopback. Both run 1:1 on a private Xvfb large enough
// for the whole remote screen. Our viewer runs as the application opens it,
// taking its frames on the picture worker. Goal: no more CPU per update than
// vncviewer on every encoding, in both runs:
//
// - BM_ViewerCpuPerUpdate_*: the server sends the next update as soon as
//   the client asks for it. Neither client keeps up: both ask for the next
//   update once one is decoded and paint when their window gets to it, so
//   updates that come in the meantime are painted together, and the figure
//   is mostly decoding.
// - BM_ViewerCpuPerPacedUpdate_*: the server sends an update every
//   kPacedInterval at most: 50 a second, near the 60 at most that Xvnc
//   sends while a picture moves, and well above either client's time for
//   one, so that every update is decoded and painted before the next comes
//   in, as on a live server.
//
// Our viewer counts its paints of the remote screen during the measured
// updates: "painted" (per run) and "painted_share" (of the measured updates)
// say how much painting the CPU time per update holds. vncviewer offers no
// such count.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer/rfb_server_io.h"
#include "support/vnc_fake_target.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "support/vnc_stream_replay.h"
#include "vnc/decoders.h"
#include "vnc/reader.h"

extern char** environ;

#ifndef TDW_VIEWER_BENCH_CLIENT
#define TDW_VIEWER_BENCH_CLIENT "tdw_viewer_bench_client"
#endif

namespace {

using namespace tdw::vnc;
using namespace tdw::vnc::testing;
using namespace std::chrono_literals;
namespace rfb = tdw::app::testing::rfb;

constexpr std::size_t kWarmUpdates = 1; // the first, full-screen update also sizes the window
// The paced run's time from one update to the next.
constexpr auto kPacedInterval = 20ms;

// A stream and the server messages in it.
struct Recording {
  RecordedStream stream;
  std::vector<std::size_t> starts; // every message
  std::size_t updates = 0;
};

const Recording& recording(const std::string& name) {
  static std::map<std::string, Recording> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  Recording rec;
  rec.stream = load_recorded_stream(std::string(TDW_TEST_DATA_DIR) + "/vnc/streams/" + name + ".rfb.gz");
  auto counter = std::make_shared<ReceivedCounter>(0);
  Reader reader(std::make_unique<SpanSource>(rec.stream.bytes), counter);
  FakeRectTarget target(rec.stream.width, rec.stream.height);
  Decoders decoders;
  ReplayStats stats;
  run_sync(replay_messages(reader, *counter, target, decoders, rec.stream.bytes.size(), &stats));
  rec.starts = stats.message_starts;
  for (std::size_t s : rec.starts) rec.updates += rec.stream.bytes[s] == 0 ? 1 : 0;
  return cache.emplace(name, std::move(rec)).first->second;
}

// ---- processes

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env_extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& x : env_extra) replaced |= entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(s.data());
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// CPU seconds of a running process so far: the run time of all its
// threads, in nanoseconds from the scheduler's statistics.
double cpuSeconds(pid_t pid) {
  std::uint64_t total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t on_cpu = 0;
    if (stat >> on_cpu) total += on_cpu;
  }
  return double(total) / 1e9;
}

// A private X display big enough for the remote screen at 1:1, for the whole run.
struct Display {
  pid_t pid = -1;
  std::string name;
  std::string home;
  Display() {
    for (int n = 140; n < 200 && name.empty(); ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        continue;
      }
      name = ":" + std::to_string(n);
    }
    pid = spawn({"Xvfb", name, "-screen", "0", "2560x1600x24", "-nolisten", "tcp"}, {});
    for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + name.substr(1)); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    home = (std::filesystem::temp_directory_path() / ("tdw-viewer-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(home);
  }
  ~Display() {
    stop(pid);
    std::filesystem::remove_all(home);
  }
  std::vector<std::string> env() const {
    return {"DISPLAY=" + name, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=xcb"};
  }
};

Display& display() {
  static Display d;
  return d;
}

// ---- the replaying server

// Reads client messages until a FramebufferUpdateRequest has come.
bool awaitUpdateRequest(int fd) {
  while (const auto message = rfb::readClientMessage(fd)) {
    if (message->type == 3) return true;
  }
  return false;
}

// What one replay measured.
struct Replayed {
  double cpu_per_update = 0;
  std::size_t updates = 0;          // measured ones
  std::optional<long> painted;      // paints during the measured updates, when the client counts them
};

// The paint counts the client wrote on "start" and "end".
std::optional<long> paintsBetween(const std::string& report) {
  std::ifstream in(report);
  std::string word;
  long count = 0;
  std::optional<long> start, end;
  while (in >> word >> count) (word == "start" ? start : end) = count;
  if (!start || !end) return std::nullopt;
  return *end - *start;
}

bool reportHas(const std::string& report, const std::string& word) {
  std::ifstream in(report);
  std::string w;
  long count = 0;
  while (in >> w >> count) {
    if (w == word) return true;
  }
  return false;
}

// Serves the recording to one client and measures the client's CPU time
// per update after the first few; none when the client did not play along.
// Each update goes out once the client has asked for it and, when `pace`
// is given, no sooner than that after the one before. A client given
// "{report}" counts its paints.
std::optional<Replayed> replayTo(const Recording& rec, const std::vector<std::string>& client_argv,
                                 std::optional<std::chrono::microseconds> pace) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 1);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  const std::string report = display().home + "/paints-" + port;
  bool counts_paints = false;
  std::vector<std::string> argv;
  for (const auto& a : client_argv) {
    std::string arg = a;
    if (auto at = arg.find("{port}"); at != std::string::npos) arg.replace(at, 6, port);
    if (arg == "{report}") {
      arg = report;
      counts_paints = true;
    }
    argv.push_back(arg);
  }
  const pid_t client = spawn(argv, display().env());
  std::optional<Replayed> result;
  pollfd pf{listener, POLLIN, 0};
  const int fd = ::poll(&pf, 1, 30000) > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  ::close(listener);
  if (fd >= 0) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool alive = rfb::greet(fd, std::uint16_t(rec.stream.width), std::uint16_t(rec.stream.height), "replay");
    std::size_t updates = 0;
    double start = -1;
    auto next_send = std::chrono::steady_clock::now();
    for (std::size_t i = 0; alive && i < rec.starts.size(); ++i) {
      const std::size_t begin = rec.starts[i];
      const std::size_t end = i + 1 < rec.starts.size() ? rec.starts[i + 1] : rec.stream.bytes.size();
      if (rec.stream.bytes[begin] == 0) {
        alive = awaitUpdateRequest(fd);
        if (updates == kWarmUpdates) {
          // The client has shown its first picture: let it finish starting
          // up (window, fonts, icons) before its CPU time counts.
          std::this_thread::sleep_for(1500ms);
          start = cpuSeconds(client);
          if (counts_paints) ::kill(client, SIGUSR1);
          next_send = std::chrono::steady_clock::now();
        }
        if (pace) {
          std::this_thread::sleep_until(next_send);
          next_send = std::max(next_send + *pace, std::chrono::steady_clock::now());
        }
        ++updates;
      }
      alive = alive && rfb::writeAll(fd, rec.stream.bytes.data() + begin, end - begin);
    }
    // The request after the last update: the client has taken it all in.
    if (alive && awaitUpdateRequest(fd) && updates > kWarmUpdates) {
      // Decoding is done; the last repaint may still be on its way.
      std::this_thread::sleep_for(300ms);
      Replayed r;
      r.updates = updates - kWarmUpdates;
      r.cpu_per_update = (cpuSeconds(client) - start) / double(r.updates);
      if (counts_paints) {
        ::kill(client, SIGUSR2);
        for (int i = 0; i < 200 && !reportHas(report, "end"); ++i) std::this_thread::sleep_for(10ms);
        r.painted = paintsBetween(report);
      }
      result = r;
    }
    ::close(fd);
  }
  stop(client);
  std::filesystem::remove(report);
  return result;
}

void run(benchmark::State& state, const char* stream, const std::vector<std::string>& client,
         std::optional<std::chrono::microseconds> pace) {
  const Recording& rec = recording(stream);
  double total = 0;
  std::size_t measured = 0;
  long painted = 0;
  bool counted = true;
  for (auto _ : state) {
    const auto replayed = replayTo(rec, client, pace);
    if (!replayed) {
      state.SkipWithError("the client did not take the stream");
      return;
    }
    state.SetIterationTime(replayed->cpu_per_update);
    total += replayed->cpu_per_update;
    measured += replayed->updates;
    counted = counted && replayed->painted.has_value();
    painted += replayed->painted.value_or(0);
  }
  const double runs = double(state.iterations());
  state.counters["cpu_us/update"] = 1e6 * total / runs;
  state.counters["updates"] = double(measured) / runs;
  if (counted) {
    state.counters["painted"] = double(painted) / runs;
    state.counters["painted_share"] = measured ? double(painted) / double(measured) : 0.0;
  }
}

const std::vector<std::string> kTidewell = {TDW_VIEWER_BENCH_CLIENT, "127.0.0.1", "{port}", "{report}"};
const std::vector<std::string> kVncviewer = {"vncviewer", "-AutoSelect=0", "-FullColor=1", "-Shared=1",
                                             "127.0.0.1::{port}"};

void BM_ViewerCpuPerUpdate_Tidewell(benchmark::State& state, const char* stream) {
  run(state, stream, kTidewell, std::nullopt);
}

void BM_ViewerCpuPerUpdate_Vncviewer(benchmark::State& state, const char* stream) {
  run(state, stream, kVncviewer, std::nullopt);
}

void BM_ViewerCpuPerPacedUpdate_Tidewell(benchmark::State& state, const char* stream) {
  run(state, stream, kTidewell, kPacedInterval);
}

void BM_ViewerCpuPerPacedUpdate_Vncviewer(benchmark::State& state, const char* stream) {
  run(state, stream, kVncviewer, kPacedInterval);
}

#define VIEWER_BENCH_RUN(function, name, stream)                                                     \
  BENCHMARK_CAPTURE(function, name, stream)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond)
#define VIEWER_BENCH(name, stream)                                                                   \
  VIEWER_BENCH_RUN(BM_ViewerCpuPerUpdate_Tidewell, name, stream);                                    \
  VIEWER_BENCH_RUN(BM_ViewerCpuPerUpdate_Vncviewer, name, stream);                                   \
  VIEWER_BENCH_RUN(BM_ViewerCpuPerPacedUpdate_Tidewell, name, stream);                               \
  VIEWER_BENCH_RUN(BM_ViewerCpuPerPacedUpdate_Vncviewer, name, stream)

VIEWER_BENCH(raw, "raw");
VIEWER_BENCH(hextile, "hextile");
VIEWER_BENCH(zrle, "zrle");
VIEWER_BENCH(tight, "tight");
VIEWER_BENCH(tight_jpeg, "tight-jpeg");

} // namespace
