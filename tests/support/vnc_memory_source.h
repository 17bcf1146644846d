#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vnc/reader.h"

namespace tdw::vnc::testing {

// A byte source over memory that hands out at most `chunk` bytes per read,
// so tests can cut the stream anywhere.
class MemorySource : public ByteSource {
public:
  explicit MemorySource(std::vector<std::uint8_t> bytes, std::size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  boost::asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), bytes_.size() - pos_, chunk_});
    if (n > 0) {
      std::memcpy(buffer.data(), bytes_.data() + pos_, n);
      pos_ += n;
    }
    co_return n;
  }

  std::size_t remaining() const { return bytes_.size() - pos_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// A source over memory that does not own its bytes; starts again from the
// beginning after `rewind()`.
class SpanSource : public ByteSource {
public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  boost::asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - pos_);
    if (n > 0) {
      std::memcpy(buffer.data(), bytes_.data() + pos_, n);
      pos_ += n;
    }
    co_return n;
  }

  void rewind() { pos_ = 0; }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

} // namespace tdw::vnc::testing
