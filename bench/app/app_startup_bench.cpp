// Start-up of the application in demo mode, from exec to its main window
// mapped, side by side with the least Qt Widgets program that maps a window
// of the same title and size showing one label (goal: within 1.5 times of
// it); and its resident memory once the first demo refresh is done (goal:
// under 80 MB). The two programs start in turn, each in a fresh home with
// the environment of a user's session (PATH, LANG, the session bus), and the
// ratio is taken pair by pair. Runs on $DISPLAY, or on an Xvfb of its own
// when there is none, inside the desktop's session bus, or a private one
// when there is none.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

std::string windowName(xcb_connection_t* c, xcb_window_t window) {
  std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr));
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

class Display {
 public:
  Display() {
    if (!std::getenv("DISPLAY")) startXvfb();
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) std::abort();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~Display() {
    xcb_disconnect(connection_);
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }
  // Waits for a window named `name` to be mapped; false after 30 s.
  bool waitForMappedWindow(const std::string& name) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(xcb_poll_for_event(connection_));
      if (!event) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
      auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
      if (windowName(connection_, map->window) == name) return true;
    }
    return false;
  }

 private:
  void startXvfb() {
    int n = 120;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
    const std::string display = ":" + std::to_string(n);
    std::vector<std::string> args = {"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::posix_spawnp(&xvfb_, "Xvfb", nullptr, nullptr, argv.data(), environ);
    ::setenv("DISPLAY", display.c_str(), 1);
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  xcb_connection_t* connection_ = nullptr;
  pid_t xvfb_ = -1;
};

Display& display() {
  static Display d;
  return d;
}

// One run: a fresh home, the program started, its window mapped.
struct Run {
  explicit Run(const char* program) {
    home = fs::temp_directory_path() / ("tdw-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(),
                                    "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "TDW_DEMO=1",
                                    "QT_QPA_PLATFORM=xcb", std::string("DISPLAY=") + std::getenv("DISPLAY"),
                                    "PATH=" + inherited("PATH", "/usr/local/bin:/usr/bin:/bin"),
                                    "LANG=" + inherited("LANG", "C.UTF-8"),
                                    "DBUS_SESSION_BUS_ADDRESS=" + inherited("DBUS_SESSION_BUS_ADDRESS", "")};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};
    started = Clock::now();
    // A program that does not start leaves no pid: nothing to stop later
    // (a kill of -1 would reach every process of the user).
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) pid = -1;
  }
  ~Run() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(home);
  }
  long rssKilobytes() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
  }

  static std::string inherited(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
  }

  static inline int counter = 0;
  fs::path home;
  pid_t pid = -1;
  Clock::time_point started;
};

// Seconds from exec to the window mapped; none when no window came.
std::optional<double> timeToWindow(const char* program) {
  Display& d = display(); // before the run: it may set $DISPLAY
  Run run(program);
  if (run.pid <= 0) return std::nullopt;
  if (!d.waitForMappedWindow("Tidewell")) return std::nullopt;
  return std::chrono::duration<double>(Clock::now() - run.started).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration starts the yardstick and then Tidewell; the iteration time
// is Tidewell's. The counters give the medians, the ranges and the median of
// the pairwise ratios.
void BM_StartupToWindow_VsOneLabelWindow(benchmark::State& state) {
  (void)timeToWindow(TDW_BENCH_MINIMAL); // warms the caches for both
  (void)timeToWindow(TDW_BENCH_APP);
  std::vector<double> app;
  std::vector<double> yardstick;
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto base = timeToWindow(TDW_BENCH_MINIMAL);
    const auto ours = timeToWindow(TDW_BENCH_APP);
    if (!base || !ours) {
      state.SkipWithError("no window");
      return;
    }
    state.SetIterationTime(*ours);
    app.push_back(*ours * 1e3);
    yardstick.push_back(*base * 1e3);
    ratios.push_back(*ours / *base);
  }
  state.counters["tidewell_ms"] = median(app);
  state.counters["tidewell_min_ms"] = *std::min_element(app.begin(), app.end());
  state.counters["tidewell_max_ms"] = *std::max_element(app.begin(), app.end());
  state.counters["label_window_ms"] = median(yardstick);
  state.counters["label_window_min_ms"] = *std::min_element(yardstick.begin(), yardstick.end());
  state.counters["label_window_max_ms"] = *std::max_element(yardstick.begin(), yardstick.end());
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_StartupToWindow_VsOneLabelWindow)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_IdleMemoryAfterFirstRefresh(benchmark::State& state) {
  Display& d = display();
  long rss = 0;
  for (auto _ : state) {
    Run run(TDW_BENCH_APP);
    if (!d.waitForMappedWindow("Tidewell")) {
      state.SkipWithError("no window");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(4)); // the first demo refresh and probe
    rss = run.rssKilobytes();
  }
  state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_IdleMemoryAfterFirstRefresh)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // A desktop session has a session bus, and Qt asks it about the tray at
  // start-up: without one, run again inside a private one.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("dbus-run-session", args.data());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
