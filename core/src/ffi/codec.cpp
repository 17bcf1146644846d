#include "ffi/codec.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

namespace tdw::ffi {

Writer::~Writer() { std::free(data_); }

void Writer::grow(std::size_t extra) {
  if (cap_ - len_ >= extra) return;
  std::size_t wanted = cap_ == 0 ? 64 : cap_;
  while (wanted - len_ < extra) wanted *= 2;
  void* bigger = std::realloc(data_, wanted);
  if (bigger == nullptr) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(bigger);
  cap_ = wanted;
}

void Writer::put_u8(std::uint8_t value) {
  grow(1);
  data_[len_++] = value;
}

void Writer::put_length(std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("length " + std::to_string(count) +
                            " does not fit into a signed 32-bit count");
  put_int(static_cast<std::int32_t>(count));
}

void Writer::put_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  grow(bytes.size());
  std::memcpy(data_ + len_, bytes.data(), bytes.size());
  len_ += bytes.size();
}

TidewellCoreBuffer Writer::release() {
  const TidewellCoreBuffer out{cap_, len_, data_};
  data_ = nullptr;
  len_ = cap_ = 0;
  return out;
}

std::span<const std::uint8_t> Reader::take(std::size_t count) {
  if (remaining() < count)
    throw ReadError("not enough bytes remaining in buffer (" + std::to_string(remaining()) +
                    " < " + std::to_string(count) + ")");
  auto bytes = bytes_.subspan(pos_, count);
  pos_ += count;
  return bytes;
}

std::size_t Reader::get_length() {
  const auto length = get_int<std::int32_t>();
  if (length < 0) throw ReadError("out of range integral type conversion attempted");
  return static_cast<std::size_t>(length);
}

void check_utf8(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      width = 3;
      if (lead == 0xE0) lo = 0xA0;  // no overlong forms
      if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      width = 4;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      throw ReadError("invalid utf-8 sequence of 1 bytes from index " + std::to_string(i));
    }
    // Count the continuation bytes that fit before the sequence breaks off.
    std::size_t good = 1;
    for (; good < width && i + good < n; ++good) {
      const std::uint8_t b = bytes[i + good];
      const std::uint8_t min = good == 1 ? lo : std::uint8_t{0x80};
      const std::uint8_t max = good == 1 ? hi : std::uint8_t{0xBF};
      if (b < min || b > max)
        throw ReadError("invalid utf-8 sequence of " + std::to_string(good) +
                        " bytes from index " + std::to_string(i));
    }
    if (good < width)
      throw ReadError("incomplete utf-8 byte sequence from index " + std::to_string(i));
    i += width;
  }
}

void throw_bad_variant(std::string_view type, std::int32_t number) {
  throw ReadError("Invalid " + std::string(type) + " enum value: " + std::to_string(number));
}

} // namespace tdw::ffi
