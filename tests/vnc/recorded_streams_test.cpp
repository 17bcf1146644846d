#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vnc_fake_target.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "support/vnc_stream_replay.h"
#include "vnc/decoders.h"
#include "vnc/reader.h"
#include "support/build_paths.h"

namespace tdw::vnc {
namespace {

using namespace testing;

struct Replayed {
  std::vector<std::uint32_t> pixels;
  ReplayStats stats;
};

// Replays a stream recorded from Xvnc (1280 x 800, the same desktop activity
// in every encoding) and returns the final framebuffer.
Replayed replay(const std::string& name, std::size_t chunk = SIZE_MAX) {
  RecordedStream s = load_recorded_stream(std::string(tdw::test::data_dir()) + "/vnc/streams/" + name +
                                          ".rfb.gz");
  auto counter = std::make_shared<ReceivedCounter>(0);
  Reader reader(std::make_unique<MemorySource>(s.bytes, chunk), counter);
  FakeRectTarget target(s.width, s.height);
  Decoders decoders;
  Replayed out;
  run_sync(replay_messages(reader, *counter, target, decoders, s.bytes.size(), &out.stats));
  out.pixels.assign(target.fb.pixels().begin(), target.fb.pixels().end());
  return out;
}

TEST(RecordedStreams, EveryLosslessEncodingEndsWithTheSamePicture) {
  const Replayed raw = replay("raw");
  ASSERT_EQ(raw.pixels.size(), 1280u * 800u);
  EXPECT_GE(raw.stats.updates, 150u);
  EXPECT_EQ(raw.pixels[0], 0xFF5E6A78u);                // desktop
  EXPECT_EQ(raw.pixels[799 * 1280 + 1279], 0xFF5E6A78u);
  EXPECT_EQ(raw.pixels[300 * 1280 + 590], 0xFFFFFFFFu); // terminal
  for (const char* name : {"hextile", "zrle", "tight"}) {
    SCOPED_TRACE(name);
    // Cut into odd pieces so that items straddle every read.
    const Replayed other = replay(name, 1021);
    EXPECT_GE(other.stats.updates, 150u);
    EXPECT_TRUE(other.pixels == raw.pixels);
  }
}

TEST(RecordedStreams, JpegStaysCloseToTheLosslessPicture) {
  // Every lossless recording ends with the same picture (above); ZRLE's is
  // the quickest to replay.
  const Replayed raw = replay("zrle");
  const Replayed jpeg = replay("tight-jpeg");
  ASSERT_EQ(jpeg.pixels.size(), raw.pixels.size());
  std::size_t off = 0;
  for (std::size_t i = 0; i < raw.pixels.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = (raw.pixels[i] >> shift) & 0xFF;
      const int b = (jpeg.pixels[i] >> shift) & 0xFF;
      if (std::abs(a - b) > 24) {
        ++off;
        break;
      }
    }
  }
  EXPECT_LT(off, raw.pixels.size() / 100) << off << " pixels differ noticeably";
}

} // namespace
} // namespace tdw::vnc
