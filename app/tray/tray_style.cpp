/*
 * Builds the divider the tray views place between areas: a plain one-pixel horizontal frame tinted
 * with the edge colour of its own palette.
 */
#include "tray/tray_style.h"

#include "kit/style.h"

namespace tdw::app::tray_style {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  style::setTextColor(*line, style::color(style::Role::Edge, line->palette()));
  return line;
}

} // namespace tdw::app::tray_style
