// The server messages after the handshake, as the session reads them, on any
// bytes: framebuffer updates in every encoding (Raw, CopyRect, Hextile, ZRLE,
// Tight with JPEG, and the pseudo-encodings), colour maps, bells and cut text.
// The first four input bytes give the framebuffer's width and height (up to
// 2048 each).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/vnc_fake_target.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "support/vnc_stream_replay.h"
#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdw::vnc;
  if (size < 4) return 0;
  const auto side = [](std::uint8_t high, std::uint8_t low) {
    return std::clamp<std::uint32_t>(std::uint32_t{high} << 8 | low, 1, 2048);
  };
  const std::uint32_t width = side(data[0], data[1]);
  const std::uint32_t height = side(data[2], data[3]);
  const std::vector<std::uint8_t> stream(data + 4, data + size);
  auto counter = std::make_shared<ReceivedCounter>(0);
  Reader reader(std::make_unique<testing::MemorySource>(stream), counter);
  testing::FakeRectTarget target(width, height);
  Decoders decoders;
  try {
    testing::run_sync(testing::replay_messages(reader, *counter, target, decoders, stream.size(), nullptr));
  } catch (const VncError&) {
  } catch (const std::runtime_error&) {
    // a message type the replay does not know
  }
  return 0;
}
