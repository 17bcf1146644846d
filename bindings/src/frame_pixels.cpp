/*
 * Implements FramePixels, a run of bytes inside a block, where the block's give_back function
 * frees that block when the value ends. Bytes copied in get a new array that is freed with
 * delete[]. A moved-from value is left empty and holds no block. Copying always makes a new array
 * from the bytes, whatever block the source uses.
 */
#include "tidewell/frame_pixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tdw::bindings {
namespace {

void free_own(const FramePixels::Block& block) noexcept { delete[] static_cast<std::uint8_t*>(block.data); }

} // namespace

FramePixels::FramePixels(std::initializer_list<std::uint8_t> bytes)
    : FramePixels(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}

FramePixels::FramePixels(std::span<const std::uint8_t> bytes) {
  // Empty input keeps the empty state, with no block and no give-back function.
  if (bytes.empty()) return;
  auto* own = new std::uint8_t[bytes.size()];
  std::memcpy(own, bytes.data(), bytes.size());
  block_ = Block{own, bytes.size(), bytes.size(), &free_own};
  data_ = own;
  size_ = bytes.size();
}

FramePixels::FramePixels(FramePixels&& other) noexcept
    : block_(std::exchange(other.block_, Block{})), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

FramePixels& FramePixels::operator=(FramePixels&& other) noexcept {
  if (this != &other) {
    // The current block is given back before the other value's block is taken over.
    reset();
    block_ = std::exchange(other.block_, Block{});
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FramePixels::FramePixels(const FramePixels& other) : FramePixels(other.bytes()) {}

FramePixels& FramePixels::operator=(const FramePixels& other) {
  // Copies into a temporary and then move-assigns, so the old block is given back only once the
  // copy has succeeded.
  if (this != &other) *this = FramePixels(other.bytes());
  return *this;
}

FramePixels::~FramePixels() { reset(); }

void FramePixels::reset() noexcept {
  // A null give_back marks an empty or moved-from value, which has nothing to free.
  if (block_.give_back) block_.give_back(block_);
  block_ = Block{};
  data_ = nullptr;
  size_ = 0;
}

bool FramePixels::operator==(const FramePixels& other) const noexcept {
  // Equality compares the bytes only, so an owned copy equals the core-buffer view it was copied
  // from.
  return std::equal(begin(), end(), other.begin(), other.end());
}

} // namespace tdw::bindings
