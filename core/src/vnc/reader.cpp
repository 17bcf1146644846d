#include "vnc/reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "vnc/error.h"
#include "vnc/latin1.h"

namespace tdw::vnc {

namespace {

[[noreturn]] void source_ended() { throw VncError::io(boost::asio::error::eof); }

} // namespace

Reader::Reader(std::unique_ptr<ByteSource> source, std::shared_ptr<ReceivedCounter> counter)
    : source_(std::move(source)), counter_(std::move(counter)),
      storage_(kBufferSize), buffer_(static_cast<std::uint8_t*>(storage_.data())) {}

void Reader::consume(std::size_t n) noexcept {
  begin_ += n;
  if (begin_ == end_) {
    begin_ = end_ = 0;
  }
  if (counter_) {
    counter_->fetch_add(n, std::memory_order_relaxed);
  }
}

std::uint8_t Reader::take_u8() noexcept {
  const std::uint8_t v = buffer_[begin_];
  consume(1);
  return v;
}

std::uint32_t Reader::take_u32() noexcept {
  const std::uint8_t* p = buffer_ + begin_;
  const std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                          (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  consume(4);
  return v;
}

std::optional<std::size_t> Reader::take_compact_len() noexcept {
  const std::uint8_t* p = buffer_ + begin_;
  const std::size_t have = buffered();
  std::size_t used = 1;
  if (have < 1) return std::nullopt;
  std::size_t len = p[0] & 0x7Fu;
  if (p[0] & 0x80u) {
    if (have < 2) return std::nullopt;
    len |= std::size_t{p[1] & 0x7Fu} << 7;
    used = 2;
    if (p[1] & 0x80u) {
      if (have < 3) return std::nullopt;
      len |= std::size_t{p[2]} << 14;
      used = 3;
    }
  }
  consume(used);
  return len;
}

boost::asio::awaitable<void> Reader::read_more(std::size_t wanted) {
  // Make room at the tail for the whole wanted item, and for a large read
  // (what is buffered is less than the item, so moving it is cheap), then
  // read as much as the source gives until the item is there.
  if (kBufferSize - begin_ < wanted || kBufferSize - end_ < kBufferSize / 8) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // The source is awaited right here: every extra coroutine on this path
  // would be one more frame per wait.
  while (end_ - begin_ < wanted) {
    std::size_t got = 0;
    source_->expect(wanted - (end_ - begin_));
    try {
      got = co_await source_->read_some({buffer_ + end_, kBufferSize - end_});
    } catch (const boost::system::system_error& e) {
      throw VncError::io(e.code());
    }
    if (got == 0) source_ended();
    end_ += got;
  }
}

boost::asio::awaitable<std::uint8_t> Reader::u8() {
  if (buffered() < 1) {
    co_await read_more(1);
  }
  std::uint8_t v = buffer_[begin_];
  consume(1);
  co_return v;
}

boost::asio::awaitable<std::uint16_t> Reader::u16() {
  if (buffered() < 2) {
    co_await read_more(2);
  }
  const std::uint8_t* p = buffer_ + begin_;
  auto v = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  consume(2);
  co_return v;
}

boost::asio::awaitable<std::uint32_t> Reader::u32() {
  if (buffered() < 4) {
    co_await read_more(4);
  }
  const std::uint8_t* p = buffer_ + begin_;
  std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                    (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  consume(4);
  co_return v;
}

boost::asio::awaitable<void> Reader::read_into(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  for (;;) {
    const std::size_t take = std::min(out.size() - done, buffered());
    if (take > 0) {  // an empty span may carry a null pointer
      std::memcpy(out.data() + done, buffer_ + begin_, take);
      consume(take);
      done += take;
    }
    if (done == out.size()) {
      break;
    }
    // The rest of a small item comes through the buffer, which takes
    // whatever follows it in the same read; a large one goes straight from
    // the source into its destination.
    const std::size_t rest = out.size() - done;
    if (rest < kBufferSize / 4) {
      co_await read_more(rest);
      continue;
    }
    std::size_t got = 0;
    source_->expect(rest);
    try {
      got = co_await source_->read_some(out.subspan(done));
    } catch (const boost::system::system_error& e) {
      throw VncError::io(e.code());
    }
    if (got == 0) source_ended();
    done += got;
    if (counter_) {
      counter_->fetch_add(got, std::memory_order_relaxed);
    }
  }
}

boost::asio::awaitable<std::vector<std::uint8_t>> Reader::bytes(std::size_t n) {
  // The buffer grows with what arrives: a length the server only claims
  // (a large clipboard text that never comes) costs no memory up front.
  std::vector<std::uint8_t> out;
  out.reserve(std::min(n, kBufferSize));
  while (out.size() < n) {
    if (buffered() == 0) {
      co_await read_more(1);
    }
    const std::size_t take = std::min(n - out.size(), buffered());
    out.insert(out.end(), buffer_ + begin_, buffer_ + begin_ + take);
    consume(take);
  }
  co_return out;
}

boost::asio::awaitable<void> Reader::skip(std::uint64_t n) {
  while (n > 0) {
    auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, kSkipChunk));
    if (buffered() < chunk) {
      co_await read_more(chunk);
    }
    consume(chunk);
    n -= chunk;
  }
}

boost::asio::awaitable<std::string> Reader::string(std::uint32_t max) {
  std::uint32_t len = co_await u32();
  if (len > max) {
    throw VncError::protocol("Zeichenkette zu lang (" + std::to_string(len) + ")");
  }
  std::vector<std::uint8_t> raw = co_await bytes(len);
  co_return latin1(raw);
}

boost::asio::awaitable<std::size_t> Reader::compact_len() {
  std::uint8_t b0 = co_await u8();
  std::size_t len = b0 & 0x7Fu;
  if (b0 & 0x80u) {
    std::uint8_t b1 = co_await u8();
    len |= std::size_t{b1 & 0x7Fu} << 7;
    if (b1 & 0x80u) {
      std::uint8_t b2 = co_await u8();
      len |= std::size_t{b2} << 14;
    }
  }
  co_return len;
}

} // namespace tdw::vnc
