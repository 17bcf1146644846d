#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vnc/large_block.h"

namespace tdw::vnc {

class FrameSink;

struct DirtyRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const DirtyRect&) const = default;
};

// A collected change: the rectangle and its pixels, `width * height * 4`
// bytes, rows top to bottom, each pixel as blue, green, red, alpha.
struct DirtyFrame {
  DirtyRect rect;
  std::vector<std::uint8_t> pixels;
};

// The client's copy of the remote screen. Pixels are 0xAARRGGBB (alpha 255),
// stored as little-endian values, so their bytes run blue, green, red, alpha.
// All changes since the last collection are merged into one bounding
// rectangle. Not thread-safe: the session guards it with a mutex.
class Framebuffer {
public:
  static constexpr std::uint32_t kBlack = 0xFF000000u;

  // 1 x 1 opaque black, wholly dirty.
  Framebuffer();
  Framebuffer(std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  std::span<const std::uint32_t> pixels() const noexcept {
    fill_if_blank();
    return {pixels_, std::size_t{width_} * height_};
  }
  const std::optional<DirtyRect>& dirty() const noexcept { return dirty_; }

  // Replaces the contents by width x height opaque black pixels and marks
  // the whole new area dirty. Without memory for them it throws
  // std::bad_alloc and leaves the framebuffer as it was.
  void resize(std::uint32_t width, std::uint32_t height);
  // Copies a decoded rectangle (rows of `width` pixels) in, clipped to the
  // framebuffer. A source shorter than the clipped area needs is refused.
  void blit(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
            std::span<const std::uint32_t> src);
  // Copies a Raw rectangle in, clipped: rows of `width` wire pixels of 4
  // bytes (blue, green, red, ignored), each stored with alpha 255. A source
  // shorter than the clipped area needs is refused.
  void blit_wire(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                 std::span<const std::uint8_t> src);
  // Whether a rectangle lies wholly inside the framebuffer.
  bool contains(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) const noexcept {
    return x < width_ && y < height_ && width <= width_ - x && height <= height_ - y;
  }
  // In-place decoding of a rectangle that lies wholly inside: its top-left
  // pixel (rows are width() pixels apart), and the note of the change that
  // must follow the writes.
  std::uint32_t* at(std::uint32_t x, std::uint32_t y) noexcept {
    fill_if_blank();
    return pixels_ + std::size_t{y} * width_ + x;
  }
  void mark_changed(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    if (width > 0 && height > 0) {
      grow_dirty(x, y, width, height);
    }
  }
  // Takes the full rows y .. y + rows - 1 from `block`, which holds a
  // framebuffer's room laid out as this one's pixels, and the other rows
  // from the current pixels; the current storage goes back in `block`. The
  // rows must lie inside; a block too small for the framebuffer is refused.
  void adopt_rows(LargeBlock& block, std::uint32_t y, std::uint32_t rows);
  // Moves an area inside the framebuffer (overlap allowed), clipped.
  void copy_rect(std::uint32_t src_x, std::uint32_t src_y, std::uint32_t dst_x,
                 std::uint32_t dst_y, std::uint32_t width, std::uint32_t height);
  // Removes the dirty rectangle; when there was one inside the framebuffer,
  // copies its pixels once, straight into the room the sink gives, and
  // returns true. While nothing is drawn yet, the room is all black: given
  // `black_later`, the room is left there for the caller to fill with
  // fill_black() (after letting go of the framebuffer's lock: an 8K screen
  // is 132 MB of black), and is filled here without it. What the sink
  // throws (no room for the pixels) leaves the dirty rectangle in place.
  bool take_dirty(FrameSink& sink, std::span<std::uint8_t>* black_later = nullptr);
  // Removes the dirty rectangle and returns it with a copy of its pixels.
  std::optional<DirtyFrame> take_dirty();

  // Opaque black pixels in `room` (blue, green, red, alpha; any alignment).
  static void fill_black(std::span<std::uint8_t> room) noexcept;

private:
  void grow_dirty(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
  // The clipped rows and columns of a rectangle at (x, y), none when it
  // starts outside or is empty.
  bool clip(std::uint32_t x, std::uint32_t y, std::uint32_t& cols, std::uint32_t& rows) const;

  LargeBlock storage_;
  // A new framebuffer is black; its storage is filled only once something
  // reads or writes it, and a black frame taken before that is written
  // without reading the storage.
  void fill_if_blank() const noexcept;

  std::uint32_t* pixels_ = nullptr;  // width_ * height_ pixels in storage_
  mutable bool blank_ = false;       // all black, storage not filled yet
  std::optional<DirtyRect> dirty_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

} // namespace tdw::vnc
