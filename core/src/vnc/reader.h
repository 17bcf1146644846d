#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vnc/large_block.h"

namespace tdw::vnc {

// Where the protocol bytes come from: the read half of the server connection,
// or memory in tests and benchmarks.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Reads at least one byte into `buffer` (never empty) and returns how many
  // were read, or 0 at the end of the data. Failures are thrown as VncError
  // (kind Io) or boost::system::system_error.
  virtual boost::asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> buffer) = 0;
  // A hint for the next read_some: nothing can go on before `bytes` bytes
  // have come (never more than the current item still needs), so a source
  // that must wait for data may wait for that many at once.
  virtual void expect(std::size_t bytes) noexcept { (void)bytes; }
};

using ReceivedCounter = std::atomic<std::uint64_t>;

// The session's buffered protocol reader. Every item it hands out is counted
// into the shared received-byte counter once it is complete. All operations
// throw VncError: Io when the source fails or ends before the item is
// complete (the end of data is boost::asio::error::eof).
//
// Besides the item reads there is a zero-copy path for decoders: `fill(n)`
// makes sure n bytes are buffered, `data()` shows them and `consume(n)` takes
// them, so that a decoder parses straight from the buffer.
class Reader {
public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::size_t kSkipChunk = 4096;

  // `counter` may be null (nothing is counted).
  Reader(std::unique_ptr<ByteSource> source, std::shared_ptr<ReceivedCounter> counter);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  boost::asio::awaitable<std::uint8_t> u8();
  boost::asio::awaitable<std::uint16_t> u16();
  boost::asio::awaitable<std::uint32_t> u32();
  // Exactly n bytes in a fresh buffer.
  boost::asio::awaitable<std::vector<std::uint8_t>> bytes(std::size_t n);
  // Exactly out.size() bytes into `out`; counted in pieces as they arrive.
  boost::asio::awaitable<void> read_into(std::span<std::uint8_t> out);
  // Reads and drops n bytes in chunks of at most kSkipChunk bytes.
  boost::asio::awaitable<void> skip(std::uint64_t n);
  // A u32 length and that many bytes as text (UTF-8 when valid, else
  // Latin-1). A length above `max` fails with Protocol
  // "Zeichenkette zu lang (<length>)" before any text is read.
  boost::asio::awaitable<std::string> string(std::uint32_t max);
  // The Tight compact length: 1 to 3 bytes, at most 4,194,303.
  boost::asio::awaitable<std::size_t> compact_len();

  // Zero-copy access. `fill(n)` requires n <= kBufferSize.
  std::size_t buffered() const noexcept { return end_ - begin_; }
  std::span<const std::uint8_t> data() const noexcept {
    return {buffer_ + begin_, end_ - begin_};
  }
  // Call only when fewer than n bytes are buffered (`if (buffered() < n)`),
  // so that the common, buffered case costs no coroutine.
  boost::asio::awaitable<void> fill(std::size_t n) { return read_more(n); }
  // Takes n buffered bytes (n <= buffered()) and counts them.
  void consume(std::size_t n) noexcept;
  // Buffered items taken without a coroutine; the caller makes sure that
  // they are buffered.
  std::uint8_t take_u8() noexcept;
  std::uint32_t take_u32() noexcept;
  // A Tight compact length when all of its bytes are buffered.
  std::optional<std::size_t> take_compact_len() noexcept;

private:
  boost::asio::awaitable<void> read_more(std::size_t wanted);

  std::unique_ptr<ByteSource> source_;
  std::shared_ptr<ReceivedCounter> counter_;
  LargeBlock storage_;
  std::uint8_t* buffer_;  // kBufferSize bytes in storage_
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

} // namespace tdw::vnc
