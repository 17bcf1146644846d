#pragma once

// The remote cursor ready to be shown. A server may send cursor images of
// 1024 × 1024 pixels, many in a row; turning one into what the canvas shows
// (reduced to at most kLargestCursor pixels a side, premultiplied, scaled for
// the magnification) is done where the image arrives, off the main thread,
// so that the main thread only makes the pixmap of the last one.

#include <QImage>
#include <QPoint>
#include <memory>

#include "tidewell/vnc.h"

namespace tdw::app {

namespace bn = tdw::bindings;

struct CursorShape {
  // The largest side of the cursor shown, in pixels: a larger remote cursor
  // is kept and shown reduced to it.
  static constexpr int kLargestCursor = 512;

  // The remote cursor at its own size (reduced when larger than
  // kLargestCursor) and its hot spot; null when the remote side shows none.
  QImage image;
  QPoint hotspot;
  // The cursor scale `shown` was made for, and what is shown at it.
  double scale = 1.0;
  QImage shown;
  QPoint shown_hotspot;
};

// Widget pixels per cursor pixel for a canvas magnification.
double cursorScale(double magnification);

// The shape of a cursor image from the remote side, shown at `scale`; an
// image without pixels or of more than 1024 pixels a side shows no cursor,
// and so does one Qt has no memory for. Null when there is no memory for
// the shape itself. Safe on any thread.
std::shared_ptr<const CursorShape> shapeCursor(const bn::event::Cursor& cursor, double scale);

// `shape`'s image at another scale (on a change of magnification); null
// without memory for it.
std::shared_ptr<const CursorShape> rescaled(const CursorShape& shape, double scale);

} // namespace tdw::app
