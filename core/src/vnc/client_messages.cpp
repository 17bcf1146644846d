/*
 * Builds the RFB messages the client sends to the server as byte vectors. Each builder chains a
 * MessageWriter that appends big-endian fields and then hands over its buffer;
 * update_request_bytes fills a fixed array instead. encodings builds the list that
 * msg_set_encodings sends, from an optional forced encoding name and a JPEG quality level.
 */
#include "vnc/client_messages.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "vnc/text_codec.h"

namespace tdw::vnc {
namespace {

// Appends fields in network byte order. Every call returns the writer so that fields chain, and
// take is the last call.
class MessageWriter {
public:
  // Reserving the message's exact size keeps the appends from reallocating.
  explicit MessageWriter(std::size_t size) { bytes_.reserve(size); }

  MessageWriter& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // The high byte comes first: 0x1234 gives 12 34. u32 is two u16 calls, so 0x00000102 gives 00 00
  // 01 02.
  MessageWriter& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
  MessageWriter& u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v));
  }
  MessageWriter& pad(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  MessageWriter& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes take() { return std::move(bytes_); }

private:
  Bytes bytes_;
};

} // namespace

// Message type 0, 20 bytes. With maxima of 255 and these shifts, each 32-bit pixel holds red in
// bits 16–23, green in 8–15 and blue in 0–7; little-endian order then puts blue, green, red and a
// padding byte on the wire.
Bytes msg_set_pixel_format() {
  return MessageWriter(20)
      .u8(0)
      .pad(3)
      .u8(32)   // bits per pixel
      .u8(24)   // depth
      .u8(0)    // little-endian
      .u8(1)    // true colour
      .u16(255)
      .u16(255)
      .u16(255)
      .u8(16)   // red shift
      .u8(8)    // green shift
      .u8(0)    // blue shift
      .pad(3)
      .take();
}

// Type 2, then one padding byte, a 16-bit count, and each encoding as a 32-bit two's-complement
// value, so -239 goes out as FF FF FF 11.
Bytes msg_set_encodings(const std::vector<std::int32_t>& list) {
  MessageWriter w(4 + 4 * list.size());
  w.u8(2).pad(1).u16(static_cast<std::uint16_t>(list.size()));
  for (std::int32_t e : list) w.u32(static_cast<std::uint32_t>(e));
  return w.take();
}

// Type 3, then the incremental flag and four zero bytes for x and y. The request always starts at
// the framebuffer's top-left corner.
std::array<std::uint8_t, 10> update_request_bytes(bool incremental, std::uint16_t width, std::uint16_t height) {
  return {3,
          static_cast<std::uint8_t>(incremental ? 1 : 0),
          0,
          0,
          0,
          0,
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width),
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height)};
}

Bytes msg_update_request(bool incremental, std::uint16_t width, std::uint16_t height) {
  const auto bytes = update_request_bytes(incremental, width, height);
  return Bytes(bytes.begin(), bytes.end());
}

// Type 4, then the down flag, two padding bytes and the 32-bit keysym.
Bytes msg_key(std::uint32_t keysym, bool down) {
  return MessageWriter(8).u8(4).u8(down ? 1 : 0).pad(2).u32(keysym).take();
}

// Type 5, then the button mask and x and y.
Bytes msg_pointer(std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  return MessageWriter(6).u8(5).u8(buttons).u16(x).u16(y).take();
}

// Type 6. The length counts Latin-1 bytes, not UTF-8 input bytes, so "é" (two UTF-8 bytes) is sent
// with length 1.
Bytes msg_cut_text(std::string_view text) {
  Bytes latin = to_latin1_lossy(text);
  MessageWriter w(8 + latin.size());
  w.u8(6).pad(3).u32(static_cast<std::uint32_t>(latin.size())).raw(latin);
  return w.take();
}

// Type 251 describes one screen with the given id at (0,0) that covers the whole requested size.
Bytes msg_set_desktop_size(std::uint16_t width, std::uint16_t height, std::uint32_t screen_id) {
  return MessageWriter(24)
      .u8(251)
      .pad(1)
      .u16(width)
      .u16(height)
      .u8(1)  // number of screens
      .pad(1)
      .u32(screen_id)
      .u16(0)
      .u16(0)
      .u16(width)
      .u16(height)
      .u32(0)  // flags
      .take();
}

// Only ASCII letters are lowered. Bytes of 0x80 and up pass unchanged, so a name with them never
// matches. No name, or an unknown one, selects the automatic list.
std::vector<std::int32_t> encodings(std::uint8_t quality, const std::optional<std::string>& forced) {
  std::vector<std::int32_t> list;
  std::string name;
  if (forced) {
    name = *forced;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
  }
  if (name == "raw") {
    list = {enc::Raw};
  } else if (name == "zrle") {
    list = {enc::Zrle};
  } else if (name == "tight") {
    list = {enc::Tight};
  } else if (name == "hextile") {
    list = {enc::Hextile};
  } else {
    list = {enc::CopyRect, enc::Tight, enc::Zrle, enc::Hextile, enc::Raw};
  }
  // Raw is appended only when the list lacks it, so it appears once: a forced "Tight" gives Tight,
  // Raw, and then the pseudo-encodings.
  if (std::find(list.begin(), list.end(), enc::Raw) == list.end()) list.push_back(enc::Raw);
  list.insert(list.end(), {enc::Cursor, enc::DesktopSize, enc::ExtendedDesktopSize, enc::LastRect});
  // Quality 0..9 maps to -32..-23, so 7 gives -25; a larger value adds no quality entry.
  // Compression level 6 is always requested.
  if (quality <= 9) list.push_back(enc::JpegQuality0 + quality);
  list.push_back(enc::CompressLevel6);
  return list;
}

} // namespace tdw::vnc
