#include "vnc/tight.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/inflate.h"
#include "vnc/decode_pixel.h"
#include "vnc/reader.h"
#include "vnc/tight_filters.h"
#include "vnc/tight_jpeg.h"

namespace tdw::vnc {

namespace {

constexpr unsigned kFill = 8;
constexpr unsigned kJpeg = 9;
constexpr std::uint8_t kFilterFollows = 0x40;
constexpr std::uint8_t kFilterCopy = 0;
constexpr std::uint8_t kFilterPalette = 1;
constexpr std::uint8_t kFilterGradient = 2;
constexpr std::size_t kMinCompressed = 12;

std::string hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", v);
  return text;
}

} // namespace

boost::asio::awaitable<std::span<const std::uint8_t>> tight_data(Reader& reader,
                                                                 Decoders& decoders, unsigned id,
                                                                 std::size_t expected, bool keep) {
  if (expected < kMinCompressed) {
    if (reader.buffered() < expected) {
      co_await reader.fill(expected);
    }
    std::span<std::uint8_t> raw = decoders.data().get(expected);
    std::copy_n(reader.data().data(), expected, raw.data());
    reader.consume(expected);
    co_return keep ? raw : std::span<const std::uint8_t>{};
  }
  const std::size_t length = co_await reader.compact_len();
  BlockInflater inflater(decoders.tight_stream(id), decoders.inflated(), decoders.discard(),
                         expected, expected, keep);
  co_await inflate_from_reader(reader, inflater, length);
  if (inflater.produced() < expected) {
    throw VncError::protocol("Tight: zu wenig Daten (" + std::to_string(inflater.produced()) +
                             " von " + std::to_string(expected) + ")");
  }
  co_return keep ? inflater.output().first(expected) : std::span<const std::uint8_t>{};
}

boost::asio::awaitable<void> decode_tight(Reader& reader, Decoders& decoders, std::uint32_t width,
                                          std::uint32_t height, std::span<std::uint32_t> out) {
  const bool keep = !out.empty();
  const std::uint8_t control = co_await reader.u8();
  for (unsigned i = 0; i < 4; ++i) {
    if (control & (1u << i)) {
      decoders.tight_stream(i).reset();
    }
  }
  const unsigned type = control >> 4;
  const std::size_t pixels = std::size_t{width} * height;
  if (type == kFill) {
    if (reader.buffered() < 3) {
      co_await reader.fill(3);
    }
    const std::uint32_t colour = tpx(reader.data().data());
    reader.consume(3);
    std::fill(out.begin(), out.end(), colour);
    co_return;
  }
  if (type == kJpeg) {
    const std::size_t length = co_await reader.compact_len();
    if (!keep) {
      co_await reader.skip(length);
      co_return;
    }
    std::span<std::uint8_t> jpeg = decoders.data().get(length);
    co_await reader.read_into(jpeg);
    decoders.jpeg().decode(jpeg, width, height, out, decoders.image());
    co_return;
  }
  if (type > kJpeg) {
    throw VncError::protocol("Tight: unbekannter Typ " + hex(type));
  }
  const unsigned id = type & 3u;
  std::uint8_t filter = kFilterCopy;
  if (control & kFilterFollows) {
    filter = co_await reader.u8();
  }
  switch (filter) {
  case kFilterCopy: {
    auto data = co_await tight_data(reader, decoders, id, pixels * 3, keep);
    if (keep) {
      tight_copy(data, out.first(pixels));
    }
    break;
  }
  case kFilterPalette: {
    const std::size_t n = std::size_t{co_await reader.u8()} + 1;
    if (reader.buffered() < n * 3) {
      co_await reader.fill(n * 3);
    }
    std::array<std::uint32_t, 256> palette{};
    const std::uint8_t* p = reader.data().data();
    for (std::size_t i = 0; i < n; ++i, p += 3) {
      palette[i] = tpx(p);
    }
    reader.consume(n * 3);
    const std::size_t expected = n == 2 ? (std::size_t{width} + 7) / 8 * height : pixels;
    auto data = co_await tight_data(reader, decoders, id, expected, keep);
    if (keep) {
      tight_palette(data, std::span(palette).first(n), width, height, out);
    }
    break;
  }
  case kFilterGradient: {
    auto data = co_await tight_data(reader, decoders, id, pixels * 3, keep);
    if (keep) {
      tight_gradient(data, width, height, out);
    }
    break;
  }
  default:
    throw VncError::protocol("Tight: unbekannter Filter " + std::to_string(filter));
  }
}

} // namespace tdw::vnc
