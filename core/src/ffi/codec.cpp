/*
 * Writer keeps its bytes in realloc'd memory below vnc::large_block::kMappedFrom and in a large
 * block from that size on. large_ records which kind it holds, so storage is freed and handed out
 * the right way. ReadPolicy turns every read failure into a ReadError with a fixed text.
 */
#include "ffi/codec.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "ffi/large_buffers.h"
#include "util.h"
#include "vnc/large_block.h"

namespace tdw::ffi {

Writer::~Writer() { free_storage(); }

void Writer::free_storage() noexcept {
  // The release must match the allocation: a large block never goes to std::free.
  if (large_) {
    vnc::large_block::release(data_, cap_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  len_ = cap_ = 0;
  large_ = false;
}

void Writer::reserve(std::size_t total) {
  if (total > cap_) resize_storage(total);
}

void Writer::grow(std::size_t extra) {
  if (cap_ - len_ >= extra) return;
  // Doubling from 64, or from the current capacity, until the extra bytes fit. With cap 64, len 60
  // and extra 10, 4 bytes are free, so wanted becomes 128; from an empty writer, extra 100 gives
  // 64 and then 128.
  std::size_t wanted = cap_ == 0 ? 64 : cap_;
  while (wanted - len_ < extra) wanted *= 2;
  resize_storage(wanted);
}

void Writer::resize_storage(std::size_t wanted) {
  // Below the threshold, realloc keeps the written bytes itself. From the threshold on, a new
  // large block is taken, the len_ bytes are copied, and the old storage is released.
  if (wanted < vnc::large_block::kMappedFrom) {
    void* bigger = std::realloc(data_, wanted);
    if (bigger == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(bigger);
    cap_ = wanted;
    return;
  }
  std::size_t capacity = 0;
  // allocate reports the capacity it really gave, which becomes cap_.
  auto* bigger = static_cast<std::uint8_t*>(vnc::large_block::allocate(wanted, capacity));
  if (len_ != 0) std::memcpy(bigger, data_, len_);
  // free_storage zeroes len_, so the length is saved first.
  const std::size_t len = len_;
  free_storage();
  data_ = bigger;
  len_ = len;
  cap_ = capacity;
  large_ = true;
}

void Writer::put_u8(std::uint8_t value) {
  grow(1);
  data_[len_++] = value;
}

namespace {
// Shared by Writer and SpanWriter so that both report an oversized count with the same text.
[[noreturn]] void throw_length(std::size_t count) {
  throw std::length_error("length " + std::to_string(count) + " does not fit into a signed 32-bit count");
}
} // namespace

void Writer::fail_length(std::size_t count) { throw_length(count); }

void SpanWriter::fail_length(std::size_t count) { throw_length(count); }

void SpanWriter::fail_overrun() { throw std::logic_error("a value took more bytes than were counted for it"); }

TidewellCoreBuffer Writer::release() {
  // A large block goes through large_buffers::hand_out, whose give_back is what free_buffer and
  // OwnedBuffer::reset try before std::free. Malloc'd storage goes out as it is.
  const TidewellCoreBuffer out =
      large_ ? large_buffers::hand_out(data_, cap_, len_) : TidewellCoreBuffer{cap_, len_, data_};
  // Emptied so that the destructor does not free storage that now belongs to the buffer.
  data_ = nullptr;
  len_ = cap_ = 0;
  large_ = false;
  return out;
}

void ReadPolicy::short_data(std::size_t remaining, std::size_t wanted) {
  throw ReadError("not enough bytes remaining in buffer (" + std::to_string(remaining) + " < " +
                  std::to_string(wanted) + ")");
}

void ReadPolicy::negative_length() {
  throw ReadError("out of range integral type conversion attempted");
}

bool ReadPolicy::boolean(std::uint8_t byte) {
  // Only 0 and 1 are booleans; a byte of 2 fails.
  if (byte > 1) throw ReadError("unexpected byte for Boolean");
  return byte == 1;
}

std::string ReadPolicy::text(std::span<const std::uint8_t> bytes) {
  check_utf8(bytes);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void ReadPolicy::bad_option_tag() { throw ReadError("unexpected tag byte for Option"); }

void ReadPolicy::bad_case(std::string_view type, std::int32_t number) {
  throw ReadError("Invalid " + std::string(type) + " enum value: " + std::to_string(number));
}

void check_utf8(std::span<const std::uint8_t> bytes) {
  const auto fault = util::find_utf8_fault(bytes);
  if (!fault) return;
  // A sequence cut off at the end gets a different text from a sequence that is wrong in itself;
  // both give the index where the fault starts.
  if (fault->incomplete)
    throw ReadError("incomplete utf-8 byte sequence from index " + std::to_string(fault->index));
  throw ReadError("invalid utf-8 sequence of " + std::to_string(fault->length) + " bytes from index " +
                  std::to_string(fault->index));
}

} // namespace tdw::ffi
