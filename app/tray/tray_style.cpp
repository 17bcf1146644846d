#include "tray/tray_style.h"

#include "device/style.h"

namespace tdw::app::tray_style {

QFont font(double points, QFont::Weight weight) {
  const double body = style::font(style::TextStyle::Body).pointSizeF();
  return style::font(points * body / 13.0, weight);
}

QColor tertiary(const QPalette& palette) { return style::withAlpha(style::primary(palette), 0.35); }

} // namespace tdw::app::tray_style
