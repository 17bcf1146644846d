#include "tray/tray_style.h"

#include "kit/style.h"

namespace tdw::app::tray_style {

QFont font(double points, QFont::Weight weight) {
  const double body = style::font(style::TextStyle::Body).pointSizeF();
  return style::font(points * body / 13.0, weight);
}

QColor tertiary(const QPalette& palette) { return style::withAlpha(style::primary(palette), 0.35); }

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  QPalette p = line->palette();
  p.setColor(QPalette::WindowText, style::withAlpha(style::primary(p), 0.12));
  line->setPalette(p);
  return line;
}

void setTextColor(QWidget& widget, const QColor& color, QPalette::ColorRole role) {
  QPalette p = widget.palette();
  p.setColor(role, color);
  widget.setPalette(p);
}

} // namespace tdw::app::tray_style
