// Decoding alone, ours against libvncclient: replays server streams recorded
// from Xvnc (1280 x 800, about 200 updates of desktop activity; Raw,
// Hextile, ZRLE, Tight, Tight with JPEG, see tests/data/vnc/streams) from
// memory through our server-message reader and rectangle decoders and, on
// the same bytes, through libvncclient, and reports frames (FramebufferUpdates)
// per second and MB of stream per second for both. No socket, no thread, no
// hand-over of frames. Our side also reports the heap allocations per update
// (aligned ones, the coroutine frames, included; pixel-sized buffers come
// from the core's large-block cache and are not counted). libvncclient reads
// the recording through its own playback mode (a time stamp before each
// server message, no socket).
// Run with --benchmark_enable_random_interleaving on a busy machine.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rfb/rfbclient.h>

#include "support/vnc_fake_target.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "support/vnc_stream_replay.h"
#include "vnc/decode_buffer.h"
#include "vnc/decoders.h"
#include "vnc/reader.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

} // namespace

// Counts every allocation through operator new, aligned ones (coroutine
// frames of the asynchronous runtime) too; memory comes from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
void* counted(std::size_t size, std::size_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size ? size : 1)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}
} // namespace
void* operator new(std::size_t size) { return counted(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t align) { return counted(size, std::size_t(align)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace tdw::vnc;
using namespace tdw::vnc::testing;

struct Recording {
  RecordedStream stream;
  ReplayStats stats;
  // The same messages in libvncclient's playback format: a 16-byte time
  // stamp before each server message.
  std::vector<std::uint8_t> playback;
};

const Recording& recording(const std::string& name) {
  static std::map<std::string, Recording> cache;
  auto it = cache.find(name);
  if (it != cache.end()) {
    return it->second;
  }
  Recording rec;
  rec.stream = load_recorded_stream(std::string(TDW_TEST_DATA_DIR) + "/vnc/streams/" + name +
                                    ".rfb.gz");
  auto counter = std::make_shared<ReceivedCounter>(0);
  Reader reader(std::make_unique<SpanSource>(rec.stream.bytes), counter);
  FakeRectTarget target(rec.stream.width, rec.stream.height);
  Decoders decoders;
  run_sync(replay_messages(reader, *counter, target, decoders, rec.stream.bytes.size(),
                           &rec.stats));
  const auto& starts = rec.stats.message_starts;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : rec.stream.bytes.size();
    rec.playback.insert(rec.playback.end(), 16, 0);
    rec.playback.insert(rec.playback.end(), rec.stream.bytes.begin() + starts[i],
                        rec.stream.bytes.begin() + end);
  }
  return cache.emplace(name, std::move(rec)).first->second;
}

void report(benchmark::State& state, const Recording& rec) {
  using benchmark::Counter;
  state.counters["frames/s"] = Counter(double(rec.stats.updates), Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] =
      Counter(double(rec.stream.bytes.size()) / 1e6, Counter::kIsIterationInvariantRate);
  state.counters["frames"] = double(rec.stats.updates);
}

// A session decodes many updates with one decoder state, so its buffers are
// in use already; a fresh state per replay gets them touched before timing.
template <typename T>
void warm(ScratchBuffer<T>& buffer, std::size_t n) {
  auto room = buffer.get(n);
  std::fill(room.begin(), room.end(), T{});
}

void BM_DecodeOnly_Tidewell(benchmark::State& state, const char* name) {
  const Recording& rec = recording(name);
  FakeRectTarget target(rec.stream.width, rec.stream.height);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto counter = std::make_shared<ReceivedCounter>(0);
    Reader reader(std::make_unique<SpanSource>(rec.stream.bytes), counter);
    auto decoders = std::make_unique<Decoders>();
    const std::size_t pixels = std::size_t{rec.stream.width} * rec.stream.height;
    warm(decoders->pixels(), pixels);
    warm(decoders->inflated(), pixels * 4);
    warm(decoders->data(), pixels * 4);
    warm(decoders->spare_frame(), pixels);
    const std::uint64_t before = g_allocations.load();
    state.ResumeTiming();
    run_sync(replay_messages(reader, *counter, target, *decoders, rec.stream.bytes.size(), nullptr));
    allocations += g_allocations.load() - before;
  }
  report(state, rec);
  state.counters["allocs/update"] =
      double(allocations) / double(rec.stats.updates * std::max<std::int64_t>(state.iterations(), 1));
}

void quiet_log(const char*, ...) {}

void BM_DecodeOnly_Libvncclient(benchmark::State& state, const char* name) {
  const Recording& rec = recording(name);
  rfbClientLog = quiet_log;
  rfbClientErr = quiet_log;
  for (auto _ : state) {
    state.PauseTiming();
    rfbClient* client = rfbGetClient(8, 3, 4);
    client->serverPort = -1; // play back a recording instead of a socket
    auto* playback = static_cast<rfbVNCRec*>(std::calloc(1, sizeof(rfbVNCRec)));
    playback->file = fmemopen(const_cast<std::uint8_t*>(rec.playback.data()), rec.playback.size(), "rb");
    playback->doNotSleep = TRUE;
    client->vncRec = playback;
    // The pixel format the recording was made with.
    client->format.bitsPerPixel = 32;
    client->format.depth = 24;
    client->format.bigEndian = FALSE;
    client->format.trueColour = TRUE;
    client->format.redMax = client->format.greenMax = client->format.blueMax = 255;
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    client->width = static_cast<int>(rec.stream.width);
    client->height = static_cast<int>(rec.stream.height);
    client->MallocFrameBuffer(client);
    const std::size_t bytes = std::size_t{rec.stream.width} * rec.stream.height * 4;
    std::memset(client->frameBuffer, 0, bytes);
    std::memset(client->buffer, 0, sizeof client->buffer);
    // Its inflate buffer for ZRLE, as a running session would have it.
    client->raw_buffer_size = static_cast<int>(bytes);
    client->raw_buffer = static_cast<char*>(std::calloc(bytes, 1));
    std::memset(client->raw_buffer, 1, bytes);
    state.ResumeTiming();
    std::size_t handled = 0;
    while (handled < rec.stats.message_starts.size()) {
      if (!HandleRFBServerMessage(client)) {
        state.SkipWithError("libvncclient stopped on the recording");
        break;
      }
      ++handled;
    }
    state.PauseTiming();
    std::fclose(playback->file);
    std::free(client->frameBuffer);
    rfbClientCleanup(client); // frees the playback record too
    state.ResumeTiming();
  }
  report(state, rec);
}

} // namespace

#define TDW_DECODE_BENCH(encoding, file)                                                                     \
  BENCHMARK_CAPTURE(BM_DecodeOnly_Tidewell, encoding, file)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(BM_DecodeOnly_Libvncclient, encoding, file)->Unit(benchmark::kMillisecond)->UseRealTime()

TDW_DECODE_BENCH(raw, "raw");
TDW_DECODE_BENCH(hextile, "hextile");
TDW_DECODE_BENCH(zrle, "zrle");
TDW_DECODE_BENCH(tight, "tight");
TDW_DECODE_BENCH(tight_jpeg, "tight-jpeg");
