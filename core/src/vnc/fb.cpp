/*
 * Keeps the client's copy of the remote screen as 32-bit pixels in a LargeBlock and notes every
 * change in one bounding dirty rectangle. Writers clip their rectangle to the framebuffer, make
 * sure the lazily black storage is filled before a partial write, and then grow the dirty
 * rectangle. take_dirty removes that rectangle and copies its pixels into room a FrameSink
 * provides. While the storage is still blank, it writes black instead of reading the storage.
 * resize resets storage_, pixels_, blank_ and the dirty rectangle together.
 */
#include "vnc/fb.h"

#include "vnc/frame_sink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tdw::vnc {

Framebuffer::Framebuffer() : Framebuffer(1, 1) {}

Framebuffer::Framebuffer(std::uint32_t width, std::uint32_t height) { resize(width, height); }

void Framebuffer::resize(std::uint32_t width, std::uint32_t height) {
  // The product is formed in size_t so that it does not wrap at 32 bits on a 64-bit size_t. For
  // example, 3840 x 2160 gives 8,294,400 pixels, which is 33,177,600 bytes.
  const std::size_t count = std::size_t{width} * height;
  // The storage is replaced only when it is too small, so shrinking keeps the larger block and
  // leaves its extra bytes unused.
  if (count * sizeof(std::uint32_t) > storage_.capacity()) {
    storage_ = LargeBlock(count * sizeof(std::uint32_t));  // unchanged when this fails
  }
  // pixels_ is set again here because storage_ may have just been replaced.
  pixels_ = static_cast<std::uint32_t*>(storage_.data());
  // The old pixels are not cleared here; fill_if_blank paints them black on first access.
  blank_ = true;
  width_ = width;
  height_ = height;
  // Any earlier dirty rectangle is discarded, because the whole new area counts as changed.
  dirty_ = DirtyRect{0, 0, width, height};
}

// This is const so that pixels() const can call it, which is why blank_ is mutable.
void Framebuffer::fill_if_blank() const noexcept {
  if (blank_) {
    std::fill_n(pixels_, std::size_t{width_} * height_, kBlack);
    blank_ = false;
  }
}

// Clips to the framebuffer. With width_ 100, x 90 and cols 20, cols becomes 10. The subtractions
// cannot wrap because x and y were checked first.
bool Framebuffer::clip(std::uint32_t x, std::uint32_t y, std::uint32_t& cols, std::uint32_t& rows) const {
  if (x >= width_ || y >= height_ || cols == 0 || rows == 0) {
    return false;
  }
  rows = std::min(rows, height_ - y);
  cols = std::min(cols, width_ - x);
  return true;
}

void Framebuffer::blit(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                       std::uint32_t height, std::span<const std::uint32_t> src) {
  std::uint32_t cols = width;
  std::uint32_t rows = height;
  // The source must hold rows - 1 full rows of width pixels plus cols pixels of the last row. For
  // example, width 50, clipped cols 10 and rows 3 need 110 pixels. After clip, rows is at least 1,
  // so rows - 1 cannot wrap.
  if (!clip(x, y, cols, rows) || src.size() < std::size_t{rows - 1} * width + cols) {
    return;
  }
  // Filling first keeps the pixels outside the written rectangle black rather than leftover
  // memory.
  fill_if_blank();
  const std::uint32_t* from = src.data();
  std::uint32_t* to = pixels_ + std::size_t{y} * width_ + x;
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::memcpy(to, from, std::size_t{cols} * sizeof(std::uint32_t));
    // The source advances by the unclipped width, and the destination advances by the framebuffer
    // width.
    from += width;
    to += width_;
  }
  grow_dirty(x, y, cols, rows);
}

void Framebuffer::blit_wire(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                            std::uint32_t height, std::span<const std::uint8_t> src) {
  std::uint32_t cols = width;
  std::uint32_t rows = height;
  // Dividing by 4 counts only whole wire pixels.
  if (!clip(x, y, cols, rows) || src.size() / 4 < std::size_t{rows - 1} * width + cols) {
    return;
  }
  // A wire pixel read as a little-endian value is 0xXXRRGGBB: one pass copies
  // it and sets the alpha byte.
  static_assert(std::endian::native == std::endian::little);
  fill_if_blank();
  const std::uint8_t* from = src.data();
  std::uint32_t* to = pixels_ + std::size_t{y} * width_ + x;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      std::uint32_t px;
      std::memcpy(&px, from + std::size_t{c} * 4, 4);
      to[c] = px | 0xFF000000u;
    }
    from += std::size_t{width} * 4;
    to += width_;
  }
  grow_dirty(x, y, cols, rows);
}

void Framebuffer::adopt_rows(LargeBlock& block, std::uint32_t y, std::uint32_t rows) {
  const std::size_t row_pixels = width_;
  // The test rows > height_ - y avoids the overflow y + rows could cause. The block must hold a
  // whole framebuffer of width_ * height_ pixels.
  if (rows == 0 || y >= height_ || rows > height_ - y || block.capacity() / 4 < row_pixels * height_) {
    return;
  }
  auto* fresh = static_cast<std::uint32_t*>(block.data());
  const std::size_t below = std::size_t{y} + rows;
  // A blank framebuffer has unfilled storage, so the rows around the adopted band are painted
  // black rather than copied. The fresh block is then complete, which is why blank_ is cleared.
  if (blank_) {
    std::fill_n(fresh, row_pixels * y, kBlack);
    std::fill_n(fresh + below * row_pixels, row_pixels * (height_ - below), kBlack);
    blank_ = false;
  } else {
    if (y > 0) {
      std::memcpy(fresh, pixels_, row_pixels * y * 4);
    }
    if (below < height_) {
      std::memcpy(fresh + below * row_pixels, pixels_ + below * row_pixels, row_pixels * (height_ - below) * 4);
    }
  }
  // After the swap, the caller gets the old storage back in block and can reuse it.
  std::swap(block, storage_);
  pixels_ = fresh;
  grow_dirty(0, y, width_, rows);
}

void Framebuffer::copy_rect(std::uint32_t src_x, std::uint32_t src_y, std::uint32_t dst_x,
                            std::uint32_t dst_y, std::uint32_t width, std::uint32_t height) {
  if (src_x >= width_ || src_y >= height_ || dst_x >= width_ || dst_y >= height_ || width == 0 ||
      height == 0) {
    return;
  }
  fill_if_blank();
  // The area is limited by the room at both the source and the destination. With width_ 100, src_x
  // 10, dst_x 80 and width 50, cols is min(50, 90, 20) = 20.
  const std::uint32_t cols = std::min({width, width_ - src_x, width_ - dst_x});
  const std::uint32_t rows = std::min({height, height_ - src_y, height_ - dst_y});
  const std::size_t bytes = std::size_t{cols} * sizeof(std::uint32_t);
  auto row_move = [&](std::uint32_t r) {
    std::memmove(pixels_ + std::size_t{dst_y + r} * width_ + dst_x,
                 pixels_ + std::size_t{src_y + r} * width_ + src_x, bytes);
  };
  // When the source lies above the destination, rows are moved bottom-up so that overlapping
  // source rows are read before being overwritten. memmove handles overlap within a row.
  if (src_y < dst_y) {
    for (std::uint32_t r = rows; r-- > 0;) {
      row_move(r);
    }
  } else {
    for (std::uint32_t r = 0; r < rows; ++r) {
      row_move(r);
    }
  }
  grow_dirty(dst_x, dst_y, cols, rows);
}

void Framebuffer::grow_dirty(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                             std::uint32_t h) {
  if (!dirty_) {
    dirty_ = DirtyRect{x, y, w, h};
    return;
  }
  // Both rectangles lie inside the framebuffer, so the sums cannot overflow.
  const std::uint32_t left = std::min(dirty_->x, x);
  const std::uint32_t top = std::min(dirty_->y, y);
  const std::uint32_t right = std::max(dirty_->x + dirty_->width, x + w);
  const std::uint32_t bottom = std::max(dirty_->y + dirty_->height, y + h);
  // This takes the union of the two rectangles. {10,10,5,5} and {0,12,3,3} give left 0, top 10,
  // right 15 and bottom 15, which is {0,10,15,5}.
  dirty_ = DirtyRect{left, top, right - left, bottom - top};
}

void Framebuffer::fill_black(std::span<std::uint8_t> room) noexcept {
  // The size is rounded down to whole pixels, so 10 bytes becomes 8.
  const std::size_t bytes = room.size() / 4 * 4;
  if (bytes == 0) return;
  std::memcpy(room.data(), &kBlack, 4);
  // Doubling the filled part: a few large copies instead of one per pixel.
  for (std::size_t filled = 4; filled < bytes;) {
    const std::size_t chunk = std::min(filled, bytes - filled);
    std::memcpy(room.data() + filled, room.data(), chunk);
    filled += chunk;
  }
}

bool Framebuffer::take_dirty(FrameSink& sink, std::span<std::uint8_t>* black_later) {
  // dirty_ is cleared before anything else. A rectangle that starts outside the framebuffer is
  // dropped below and returns false.
  std::optional<DirtyRect> taken = std::exchange(dirty_, std::nullopt);
  if (!taken) {
    return false;
  }
  std::uint32_t cols = taken->width;
  std::uint32_t rows = taken->height;
  if (!clip(taken->x, taken->y, cols, rows)) {
    return false;
  }
  std::span<std::uint8_t> room;
  try {
    room = sink.pixels_for({taken->x, taken->y, cols, rows, width_, height_});
  } catch (...) {
    // Nothing was taken: the change waits for the next collection.
    grow_dirty(taken->x, taken->y, cols, rows);
    throw;
  }
  const std::size_t row_bytes = std::size_t{cols} * 4;
  // If the room is too small, the change is consumed without copying.
  if (room.size() < row_bytes * rows) {
    return true;
  }
  // The pixels are little-endian 0xAARRGGBB values, so their memory already
  // holds blue, green, red, alpha.
  static_assert(std::endian::native == std::endian::little);
  if (blank_) {
    // Nothing drawn yet: black, without filling the storage first.
    const std::span<std::uint8_t> black = room.first(row_bytes * rows);
    if (black_later != nullptr) {
      *black_later = black;
    } else {
      fill_black(black);
    }
    return true;
  }
  const std::uint32_t* from = pixels_ + std::size_t{taken->y} * width_ + taken->x;
  // cols equals width_ only when x is 0, so the rows are contiguous and one copy suffices.
  if (cols == width_) {
    std::memcpy(room.data(), from, row_bytes * rows);
    return true;
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::memcpy(room.data() + r * row_bytes, from + std::size_t{r} * width_, row_bytes);
  }
  return true;
}

// The FrameUpdateSink puts the pixels into a vector, which is then moved into the result.
std::optional<DirtyFrame> Framebuffer::take_dirty() {
  FrameUpdateSink sink;
  if (!take_dirty(sink)) {
    return std::nullopt;
  }
  FrameUpdate& u = sink.update;
  return DirtyFrame{DirtyRect{u.x, u.y, u.width, u.height}, std::move(u.pixels)};
}

} // namespace tdw::vnc
