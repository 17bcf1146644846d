#include "admin/admin_style.h"

#include "kit/style.h"
#include "model/colors.h"

namespace tdw::app::admin {

QFont headingFont() {
  QFont font = style::font(style::TextStyle::Heading);
  font.setWeight(QFont::DemiBold);
  return font;
}

QColor errorColor() { return QColor(215, 0, 21); }
QColor warningColor() { return colors::expired(); }

} // namespace tdw::app::admin
