#pragma once

#include <cstddef>
#include <utility>

namespace tdw::vnc {

// Memory for pixel-sized buffers: a framebuffer, a rectangle decoded aside,
// a frame on its way to the viewer. Blocks of a megabyte and more are mapped
// from the kernel in huge pages where it allows them, so that touching a new
// framebuffer costs a few faults instead of one per 4 KiB page. A few
// released blocks (at most 128 MiB) are kept for the next request, so that a
// new session or a larger rectangle reuses memory that is already there.
// Smaller blocks come from malloc. Thread-safe.
namespace large_block {

// Blocks from this size on are mapped; below it they come from malloc.
inline constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

// At least `bytes` bytes (not initialised); `capacity` receives the size
// given, which release() must be told. Throws std::bad_alloc.
void* allocate(std::size_t bytes, std::size_t& capacity);
// Gives back a block from allocate(); null is ignored.
void release(void* data, std::size_t capacity) noexcept;

// From now on every request of at least `bytes` bytes fails with
// std::bad_alloc, as it does when the address space is used up; 0 ends
// that. For tests of what runs short of memory.
void fail_from_for_test(std::size_t bytes) noexcept;

} // namespace large_block

// Owns one block from large_block::allocate.
class LargeBlock {
public:
  LargeBlock() = default;
  explicit LargeBlock(std::size_t bytes) { data_ = large_block::allocate(bytes, capacity_); }
  LargeBlock(LargeBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
      large_block::release(data_, capacity_);
      data_ = std::exchange(other.data_, nullptr);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock() { large_block::release(data_, capacity_); }

  void* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

private:
  void* data_ = nullptr;
  std::size_t capacity_ = 0;
};

} // namespace tdw::vnc
