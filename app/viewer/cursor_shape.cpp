/*
 * Turns a remote cursor event into a CursorShape in two stages. shapeCursor checks and copies the
 * RGBA bytes, reducing any image larger than kLargestCursor a side. showCursorAt then derives the
 * displayed image and hot spot for a scale. rescaled reuses a shape's base image for a new scale.
 * Both return null on std::bad_alloc instead of throwing.
 */
#include "viewer/cursor_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace tdw::app {
namespace {

constexpr std::uint32_t kLargestRemoteCursor = 1024;

void showCursorAt(CursorShape& shape, double scale) {
  shape.scale = scale;
  const QImage& image = shape.image;
  // The factor is capped so the shown side never exceeds kLargestCursor. Example: a 256 × 128
  // image at scale 3 gives c = min(3, 512/256) = 2, so it shows at 512 × 256.
  const double c = std::min(scale, static_cast<double>(CursorShape::kLargestCursor) /
                                       std::max(image.width(), image.height()));
  // Each side is at least one pixel, so a tiny image at a small scale never rounds down to an
  // empty size.
  const QSize size(std::max(1, static_cast<int>(std::lround(image.width() * c))),
                   std::max(1, static_cast<int>(std::lround(image.height() * c))));
  // When the size is unchanged (c = 1), the image is reused without scaling.
  shape.shown = size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  shape.shown_hotspot = QPoint(static_cast<int>(shape.hotspot.x() * c), static_cast<int>(shape.hotspot.y() * c));
}

} // namespace

// The clamp keeps the cursor between half and three times its size, whatever the canvas
// magnification.
double cursorScale(double magnification) { return std::clamp(magnification, 0.5, 3.0); }

std::shared_ptr<const CursorShape> shapeCursor(const bn::event::Cursor& cursor, double scale) try {
  auto shape = std::make_shared<CursorShape>();
  // Computing in 64 bits means the byte count cannot wrap for any dimensions within the 1024
  // limit.
  const std::uint64_t bytes = std::uint64_t{cursor.width} * cursor.height * 4;
  if (cursor.width == 0 || cursor.height == 0 || cursor.width > kLargestRemoteCursor ||
      cursor.height > kLargestRemoteCursor || cursor.rgba.size() < bytes) {
    // An unusable image returns an empty shape, which shows no cursor, rather than null.
    return shape;
  }
  // A look at the event's bytes; what is kept is a copy.
  const QImage remote(cursor.rgba.data(), static_cast<int>(cursor.width), static_cast<int>(cursor.height),
                      static_cast<qsizetype>(cursor.width) * 4, QImage::Format_RGBA8888);
  if (remote.isNull()) return shape;
  const QPoint hotspot(static_cast<int>(cursor.hotspot_x), static_cast<int>(cursor.hotspot_y));
  constexpr int kLargest = CursorShape::kLargestCursor;
  if (remote.width() > kLargest || remote.height() > kLargest) {
    shape->image = remote.scaled(QSize(kLargest, kLargest), Qt::KeepAspectRatio, Qt::FastTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The hot spot scales by the same ratio as the image. Example: 1024 × 512 becomes 512 × 256,
    // so hot spot (100, 40) becomes (50, 20).
    shape->hotspot = QPoint(hotspot.x() * shape->image.width() / remote.width(),
                            hotspot.y() * shape->image.height() / remote.height());
  } else {
    shape->image = remote.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    shape->hotspot = hotspot;
  }
  showCursorAt(*shape, scale);
  return shape;
} catch (const std::bad_alloc&) {
  return nullptr;
}

std::shared_ptr<const CursorShape> rescaled(const CursorShape& shape, double scale) try {
  auto changed = std::make_shared<CursorShape>();
  changed->image = shape.image;
  changed->hotspot = shape.hotspot;
  if (!changed->image.isNull()) showCursorAt(*changed, scale);
  return changed;
} catch (const std::bad_alloc&) {
  return nullptr;
}

} // namespace tdw::app
