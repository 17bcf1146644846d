#pragma once

// The pixels of a frame handed over by the core. They stay in the block the
// core wrote them into, which these pixels own and give back when they end:
// taking a frame copies nothing on this side.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace tdw::bindings {

class FramePixels {
 public:
  // Gives back a block that held pixels.
  struct Block {
    void* data = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t len = 0;
    void (*give_back)(const Block&) noexcept = nullptr;
  };

  FramePixels() noexcept = default;
  // A copy of the bytes in a block of its own (records built by hand, tests).
  FramePixels(std::initializer_list<std::uint8_t> bytes);
  explicit FramePixels(std::span<const std::uint8_t> bytes);
  // Takes over `block`; the pixels are the `size` bytes at `data` inside it.
  FramePixels(Block block, const std::uint8_t* data, std::size_t size) noexcept
      : block_(block), data_(data), size_(size) {}

  FramePixels(FramePixels&& other) noexcept;
  FramePixels& operator=(FramePixels&& other) noexcept;
  // Copying makes a block of its own.
  FramePixels(const FramePixels& other);
  FramePixels& operator=(const FramePixels& other);
  ~FramePixels();

  // width * height * 4 bytes, rows top to bottom, each pixel blue, green,
  // red, alpha.
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::uint8_t* begin() const noexcept { return data_; }
  const std::uint8_t* end() const noexcept { return data_ + size_; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

  bool operator==(const FramePixels& other) const noexcept;

 private:
  void reset() noexcept;

  Block block_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

} // namespace tdw::bindings
