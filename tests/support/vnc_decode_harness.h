#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vnc_fake_target.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/handle_rect.h"
#include "vnc/reader.h"

namespace tdw::vnc::testing {

// Feeds byte fixtures to handle_rect against a fake session, keeping the
// decoder state (and so the zlib streams) from call to call.
struct DecodeHarness {
  explicit DecodeHarness(std::uint32_t width = 32, std::uint32_t height = 32)
      : target(width, height) {
    target.fb.take_dirty();
  }

  // Decodes the rectangles from `bytes`; every byte must be used.
  std::vector<bool> run(const std::vector<std::uint8_t>& bytes,
                        const std::vector<RectHeader>& rects, std::size_t chunk = SIZE_MAX) {
    auto source = std::make_unique<MemorySource>(bytes, chunk);
    MemorySource* src = source.get();
    Reader reader(std::move(source), nullptr);
    std::vector<bool> more;
    run_sync([&]() -> boost::asio::awaitable<void> {
      for (const RectHeader& r : rects) {
        more.push_back(co_await handle_rect(reader, target, decoders, r));
      }
    }());
    EXPECT_EQ(src->remaining() + reader.buffered(), 0u) << "bytes left over";
    return more;
  }

  bool rect(const std::vector<std::uint8_t>& bytes, const RectHeader& r,
            std::size_t chunk = SIZE_MAX) {
    return run(bytes, {r}, chunk).front();
  }

  // The error a rectangle ends with; "" when it decodes.
  std::string error(const std::vector<std::uint8_t>& bytes, const RectHeader& r) {
    try {
      auto source = std::make_unique<MemorySource>(bytes);
      Reader reader(std::move(source), nullptr);
      run_sync(handle_rect(reader, target, decoders, r));
    } catch (const VncError& e) {
      return e.message();
    }
    return "";
  }

  // The pixels of an area of the framebuffer, row by row.
  std::vector<std::uint32_t> area(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                  std::uint32_t h) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < h; ++r) {
      for (std::uint32_t c = 0; c < w; ++c) {
        out.push_back(target.pixel(x + c, y + r));
      }
    }
    return out;
  }

  FakeRectTarget target;
  Decoders decoders;
};

} // namespace tdw::vnc::testing
