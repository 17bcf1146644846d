#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#include "vnc/large_block.h"

namespace tdw::vnc {

// A buffer that is reused from rectangle to rectangle and grows only when a
// larger one comes along, so the steady decoding path does not allocate.
// New room is left uninitialised.
template <typename T>
class ScratchBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  // Room for n elements; the old contents are not kept.
  std::span<T> get(std::size_t n) {
    if (n > capacity()) {
      check_size(n);
      block_ = LargeBlock();
      block_ = LargeBlock(n * sizeof(T));
    }
    return {data(), n};
  }

  // Room for n elements with the first `keep` elements kept.
  std::span<T> grow(std::size_t n, std::size_t keep) {
    if (n > capacity()) {
      check_size(n);
      LargeBlock bigger(n * sizeof(T));
      if (keep > 0) {
        std::memcpy(bigger.data(), block_.data(), keep * sizeof(T));
      }
      block_ = std::move(bigger);
    }
    return {data(), n};
  }

  std::size_t capacity() const noexcept { return block_.capacity() / sizeof(T); }
  // The storage itself, for a caller that trades it for another block.
  LargeBlock& block() noexcept { return block_; }
  T* data() noexcept { return static_cast<T*>(block_.data()); }

private:
  static void check_size(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  }

  LargeBlock block_;
};

} // namespace tdw::vnc
