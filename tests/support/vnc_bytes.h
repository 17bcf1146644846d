#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tdw::vnc::testing {

// Builds protocol byte fixtures; colours are given as 0xRRGGBB.
class Bytes {
public:
  Bytes& u8(std::uint32_t v) {
    b_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& u8s(std::initializer_list<std::uint32_t> vs) {
    for (auto v : vs) {
      u8(v);
    }
    return *this;
  }
  Bytes& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Bytes& append(const std::vector<std::uint8_t>& more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& fill(std::size_t n, std::uint8_t v) {
    const std::vector<std::uint8_t> more(n, v);
    return append(more);
  }
  // PIXEL: blue, green, red, padding.
  Bytes& px4(std::uint32_t rgb) { return u8(rgb).u8(rgb >> 8).u8(rgb >> 16).u8(0x5A); }
  // ZRLE CPIXEL: blue, green, red.
  Bytes& cpx(std::uint32_t rgb) { return u8(rgb).u8(rgb >> 8).u8(rgb >> 16); }
  // Tight TPIXEL: red, green, blue.
  Bytes& tpx(std::uint32_t rgb) { return u8(rgb >> 16).u8(rgb >> 8).u8(rgb); }
  // Tight compact length.
  Bytes& compact(std::size_t n) {
    if (n < 0x80) {
      return u8(n);
    }
    if (n < 0x4000) {
      return u8((n & 0x7F) | 0x80).u8(n >> 7);
    }
    return u8((n & 0x7F) | 0x80).u8(((n >> 7) & 0x7F) | 0x80).u8(n >> 14);
  }

  const std::vector<std::uint8_t>& get() const { return b_; }
  operator std::vector<std::uint8_t>() const { return b_; }
  std::size_t size() const { return b_.size(); }

private:
  std::vector<std::uint8_t> b_;
};

// 0xRRGGBB as the framebuffer's opaque pixel.
constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

} // namespace tdw::vnc::testing
