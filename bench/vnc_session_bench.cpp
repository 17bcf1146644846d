// The VNC frame path end to end over a loopback socket, ours against
// libvncclient: a server thread replays a stream recorded from Xvnc
// (1280 x 800, about 200 updates of desktop activity; Raw, Hextile, ZRLE,
// Tight, Tight with JPEG, see tests/data/vnc/streams) after a plain RFB 3.8
// handshake, once to a session driven through the core's C interface, which
// takes the frame with take_frame on every frameReady (as the viewer does,
// here at once on the session's own thread) and releases the buffer, and
// once to libvncclient on the same bytes. Our side also reports the
// allocations made through operator new (coroutine frames included) per
// update; pixel-sized buffers (framebuffer, decode buffers, take_frame's
// buffers) come from the core's large-block cache instead, which that count
// does not see: they are taken when a session starts or a larger rectangle
// comes and reused after that.
//
// Both clients hand over the same updates: every update ends with a
// hand-over, which copies the bounding rectangle of what the update changed
// (one copy, as take_frame makes) and copies nothing after an update that
// changed no pixels (only the cursor, say); the first one also hands over
// the whole new framebuffer. libvncclient's side does this
// as a viewer built on it would: it notes the rectangles of each update and
// at its end copies their bounding rectangle out of the framebuffer into a
// buffer kept for the session. "frames" counts the hand-overs and
// "handed_MB" the pixel bytes copied, equal on both sides.
// SessionLoopback_LibvncclientNoHandOver runs libvncclient without the
// hand-over, as a reference for what the copy costs.
//
// client_cpu_ms is the CPU time of the whole process per session less the
// replay server's thread: the client's own work, less sensitive to a busy
// machine than the wall time.
//
// Peak memory: run one case alone, e.g.
//   /usr/bin/time -v vnc_session_bench --benchmark_filter='Tidewell/zrle$'
// and compare "Maximum resident set size" with the libvncclient case.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <rfb/rfbclient.h>

#include "ffi/wire.h"
#include "support/vnc_stream_replay.h"
#include "tidewell_core.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

void* counted(std::size_t size, std::size_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size ? size : 1)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

} // namespace

// Every allocation through operator new is counted, aligned ones (coroutine
// frames of the asynchronous runtime) too; memory comes from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return counted(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t align) { return counted(size, std::size_t(align)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using tdw::vnc::testing::RecordedStream;

const RecordedStream& recording(const std::string& name) {
  static std::map<std::string, RecordedStream> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    it = cache
             .emplace(name, tdw::vnc::testing::load_recorded_stream(std::string(TDW_TEST_DATA_DIR) +
                                                                   "/vnc/streams/" + name + ".rfb.gz"))
             .first;
  }
  return it->second;
}

double cpu_seconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double thread_cpu_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }
double process_cpu_seconds() { return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }

void send_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("replay server: send failed");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void read_exactly(int fd, std::size_t size) {
  std::uint8_t scratch[64];
  while (size > 0) {
    const ssize_t n = ::recv(fd, scratch, std::min(size, sizeof scratch), 0);
    if (n <= 0) throw std::runtime_error("replay server: client left during the handshake");
    size -= static_cast<std::size_t>(n);
  }
}

// One loopback connection: the handshake (version 3.8, security None,
// ServerInit in the recording's pixel format), then the recorded server
// messages as fast as the client takes them, then the end of the data.
class ReplayServer {
public:
  explicit ReplayServer(const RecordedStream& stream) : stream_(stream) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 1) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("replay server: cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ReplayServer() {
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }
  // Waits for the end of the connection; the CPU seconds the server thread
  // used.
  double finish() {
    thread_.join();
    return cpu_seconds_;
  }

private:
  void serve() {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    try {
      const char version[] = "RFB 003.008\n";
      send_all(fd, reinterpret_cast<const std::uint8_t*>(version), 12);
      read_exactly(fd, 12);
      const std::uint8_t security[] = {1, 1};
      send_all(fd, security, 2);
      read_exactly(fd, 1);
      const std::uint8_t ok[] = {0, 0, 0, 0};
      send_all(fd, ok, 4);
      read_exactly(fd, 1);  // ClientInit
      const auto w = static_cast<std::uint16_t>(stream_.width);
      const auto h = static_cast<std::uint16_t>(stream_.height);
      const std::uint8_t init[] = {std::uint8_t(w >> 8), std::uint8_t(w), std::uint8_t(h >> 8), std::uint8_t(h),
                                   32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0,
                                   0, 0, 0, 5, 'b', 'e', 'n', 'c', 'h'};
      send_all(fd, init, sizeof init);
      send_all(fd, stream_.bytes.data(), stream_.bytes.size());
      ::shutdown(fd, SHUT_WR);
      // Take whatever the client sent (its setup, the update requests) until
      // it closes, so that it sees the end of the data and not a reset.
      std::uint8_t scratch[4096];
      while (::recv(fd, scratch, sizeof scratch, 0) > 0) {
      }
    } catch (const std::exception&) {
    }
    ::close(fd);
    cpu_seconds_ = thread_cpu_seconds();
  }

  const RecordedStream& stream_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  double cpu_seconds_ = 0;
};

// The viewer's side of the C interface: takes the frame on every frameReady
// and notes the end of the session.
struct Viewer {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::string reason;
  std::atomic<std::uint64_t> session{0};
  std::uint64_t frames = 0;
  std::uint64_t pixel_bytes = 0;
  std::uint64_t allocations_at_first_frame = 0;
  std::uint64_t allocations_at_last_frame = 0;
};

Viewer g_viewer;

std::int32_t be32(const std::uint8_t* p) {
  return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                   (std::uint32_t{p[2]} << 8) | p[3]);
}

void check(const TidewellCoreCallStatus& status) {
  if (status.code != 0) {
    std::fprintf(stderr, "core call failed with code %d\n", status.code);
    std::abort();
  }
}

void viewer_free(std::uint64_t) {}
std::uint64_t viewer_clone(std::uint64_t handle) { return handle; }

void viewer_on_event(std::uint64_t, TidewellCoreBuffer event, void*, TidewellCoreCallStatus*) {
  const std::int32_t kind = be32(event.data);
  if (kind == 3) {  // frameReady: one per update, each taken at once
    // The session's handle is known once its constructor has returned.
    std::uint64_t session = 0;
    while ((session = g_viewer.session.load()) == 0) std::this_thread::yield();
    TidewellCoreCallStatus status{0, {0, 0, nullptr}};
    const std::uint64_t handle = tidewell_core_fn_clone_vncsession(session, &status);
    TidewellCoreBuffer frame = tidewell_core_fn_method_vncsession_take_frame(handle, &status);
    check(status);
    ++g_viewer.frames;
    // An optional FrameUpdate: present, then x, y, width, height, ….
    if (frame.len >= 17 && frame.data[0] == 1) {
      g_viewer.pixel_bytes += std::uint64_t(std::uint32_t(be32(frame.data + 9))) *
                              std::uint32_t(be32(frame.data + 13)) * 4;
    }
    if (g_viewer.frames == 1) g_viewer.allocations_at_first_frame = g_allocations.load();
    g_viewer.allocations_at_last_frame = g_allocations.load();
    tidewell_core_buffer_free(frame, &status);
  } else if (kind == 8) {  // disconnected
    std::lock_guard lock(g_viewer.mutex);
    g_viewer.ended = true;
    const std::int32_t length = be32(event.data + 4);
    g_viewer.reason.assign(reinterpret_cast<const char*>(event.data + 8), static_cast<std::size_t>(length));
    g_viewer.changed.notify_all();
  }
  TidewellCoreCallStatus status{0, {0, 0, nullptr}};
  tidewell_core_buffer_free(event, &status);
}

const TidewellCoreVncDelegateVTable kViewerTable{&viewer_free, &viewer_clone, &viewer_on_event};

void BM_SessionLoopback_Tidewell(benchmark::State& state, const char* name) {
  const RecordedStream& stream = recording(name);
  tidewell_core_fn_init_callback_vtable_vncdelegate(&kViewerTable);
  std::uint64_t updates = 0;
  std::uint64_t pixel_bytes = 0;
  std::uint64_t steady_allocations = 0;
  double client_cpu = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(g_viewer.mutex);
      g_viewer.ended = false;
      g_viewer.frames = 0;
      g_viewer.pixel_bytes = 0;
    }
    const double cpu_before = process_cpu_seconds();
    ReplayServer server(stream);
    tdw::vnc::VncConfig config;
    config.host = "127.0.0.1";
    config.port = server.port();
    TidewellCoreCallStatus status{0, {0, 0, nullptr}};
    const std::uint64_t session = tidewell_core_fn_constructor_vncsession_new(
        tdw::ffi::lower<tdw::vnc::VncConfig>(config), 1, &status);
    check(status);
    g_viewer.session.store(session);
    {
      std::unique_lock lock(g_viewer.mutex);
      g_viewer.changed.wait(lock, [] { return g_viewer.ended; });
    }
    if (g_viewer.reason != "Verbindung vom Server geschlossen") state.SkipWithError(g_viewer.reason.c_str());
    g_viewer.session.store(0);
    tidewell_core_fn_free_vncsession(session, &status);
    client_cpu += process_cpu_seconds() - cpu_before - server.finish();
    updates += g_viewer.frames;
    pixel_bytes += g_viewer.pixel_bytes;
    steady_allocations += g_viewer.allocations_at_last_frame - g_viewer.allocations_at_first_frame;
  }
  const double frames_per_run = double(updates) / double(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["frames/s"] = benchmark::Counter(frames_per_run, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] =
      benchmark::Counter(double(stream.bytes.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames"] = frames_per_run;
  state.counters["handed_MB"] = double(pixel_bytes) / 1e6 / double(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["client_cpu_ms"] = 1e3 * client_cpu / double(std::max<std::int64_t>(state.iterations(), 1));
  // Between the first and the last frame of a run, so the connection's
  // setup is not counted.
  const auto runs = static_cast<std::uint64_t>(state.iterations());
  state.counters["allocs/frame"] = updates > runs ? double(steady_allocations) / double(updates - runs) : 0.0;
}

void quiet_log(const char*, ...) {}

// The frame hand-over of a viewer on libvncclient: the bounding rectangle of
// the update's rectangles, copied out once at the end of each update.
struct HandOver {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool dirty = false;
  std::vector<std::uint8_t> pixels;  // reused from frame to frame
  std::uint64_t frames = 0;
  std::uint64_t pixel_bytes = 0;
};

HandOver* hand_over_of(rfbClient* client) {
  return static_cast<HandOver*>(rfbClientGetClientData(client, reinterpret_cast<void*>(&hand_over_of)));
}

void note_rect(rfbClient* client, int x, int y, int w, int h) {
  HandOver& ho = *hand_over_of(client);
  if (w <= 0 || h <= 0) return;
  ho.left = ho.dirty ? std::min(ho.left, x) : x;
  ho.top = ho.dirty ? std::min(ho.top, y) : y;
  ho.right = ho.dirty ? std::max(ho.right, x + w) : x + w;
  ho.bottom = ho.dirty ? std::max(ho.bottom, y + h) : y + h;
  ho.dirty = true;
}

// Every update ends here; one without changed pixels hands over nothing.
void hand_over_frame(rfbClient* client) {
  HandOver& ho = *hand_over_of(client);
  ++ho.frames;
  if (!ho.dirty) return;
  ho.dirty = false;
  const int left = std::max(ho.left, 0), top = std::max(ho.top, 0);
  const int right = std::min(ho.right, client->width), bottom = std::min(ho.bottom, client->height);
  if (right <= left || bottom <= top) return;
  const std::size_t row_bytes = std::size_t(right - left) * 4;
  const std::size_t bytes = row_bytes * std::size_t(bottom - top);
  if (ho.pixels.size() < bytes) ho.pixels.resize(bytes);
  const std::size_t stride = std::size_t(client->width) * 4;
  const std::uint8_t* from = client->frameBuffer + std::size_t(top) * stride + std::size_t(left) * 4;
  for (int r = top; r < bottom; ++r, from += stride)
    std::memcpy(ho.pixels.data() + std::size_t(r - top) * row_bytes, from, row_bytes);
  ho.pixel_bytes += bytes;
}

void run_libvncclient(benchmark::State& state, const char* name, bool hand_over) {
  const RecordedStream& stream = recording(name);
  rfbClientLog = quiet_log;
  rfbClientErr = quiet_log;
  std::uint64_t updates = 0;
  std::uint64_t handed_over = 0;
  std::uint64_t pixel_bytes = 0;
  double client_cpu = 0;
  for (auto _ : state) {
    const double cpu_before = process_cpu_seconds();
    ReplayServer server(stream);
    rfbClient* client = rfbGetClient(8, 3, 4);
    // The pixel format the recording was made with.
    client->format.bitsPerPixel = 32;
    client->format.depth = 24;
    client->format.bigEndian = FALSE;
    client->format.trueColour = TRUE;
    client->format.redMax = client->format.greenMax = client->format.blueMax = 255;
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    client->appData.encodingsString = "tight zrle hextile copyrect raw";
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = server.port();
    HandOver frames;
    if (hand_over) {
      rfbClientSetClientData(client, reinterpret_cast<void*>(&hand_over_of), &frames);
      client->GotFrameBufferUpdate = note_rect;
      client->FinishedFrameBufferUpdate = hand_over_frame;
    }
    if (!rfbInitClient(client, nullptr, nullptr)) {  // cleans up after itself
      state.SkipWithError("libvncclient could not connect");
      break;
    }
    // The new framebuffer is shown whole once, as ours hands it over whole
    // with the first update.
    if (hand_over) note_rect(client, 0, 0, client->width, client->height);
    for (;;) {
      const int ready = WaitForMessage(client, 1000000);
      if (ready < 0) break;
      if (ready == 0) continue;
      if (!HandleRFBServerMessage(client)) break;
      ++updates;
    }
    std::free(client->frameBuffer);
    rfbClientCleanup(client);
    client_cpu += process_cpu_seconds() - cpu_before - server.finish();
    handed_over += frames.frames;
    pixel_bytes += frames.pixel_bytes;
  }
  const double runs = double(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["MB/s"] =
      benchmark::Counter(double(stream.bytes.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["messages"] = double(updates) / runs;
  if (hand_over) {
    state.counters["frames"] = double(handed_over) / runs;
    state.counters["handed_MB"] = double(pixel_bytes) / 1e6 / runs;
  }
  state.counters["client_cpu_ms"] = 1e3 * client_cpu / runs;
}

void BM_SessionLoopback_Libvncclient(benchmark::State& state, const char* name) {
  run_libvncclient(state, name, true);
}
void BM_SessionLoopback_LibvncclientNoHandOver(benchmark::State& state, const char* name) {
  run_libvncclient(state, name, false);
}

} // namespace

#define TDW_SESSION_BENCH(encoding, file)                                                                  \
  BENCHMARK_CAPTURE(BM_SessionLoopback_Tidewell, encoding, file)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(BM_SessionLoopback_Libvncclient, encoding, file)                                       \
      ->Unit(benchmark::kMillisecond)                                                                      \
      ->UseRealTime();                                                                                     \
  BENCHMARK_CAPTURE(BM_SessionLoopback_LibvncclientNoHandOver, encoding, file)                             \
      ->Unit(benchmark::kMillisecond)                                                                      \
      ->UseRealTime()

TDW_SESSION_BENCH(raw, "raw");
TDW_SESSION_BENCH(hextile, "hextile");
TDW_SESSION_BENCH(zrle, "zrle");
TDW_SESSION_BENCH(tight, "tight");
TDW_SESSION_BENCH(tight_jpeg, "tight-jpeg");
