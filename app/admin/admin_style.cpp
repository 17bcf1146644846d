/*
 * Supplies the heading font of a sheet and the fixed error and warning colours used by the
 * administration pages.
 */
#include "admin/admin_style.h"

#include "kit/style.h"
#include "model/colors.h"

namespace tdw::app::admin {

QFont headingFont() { return style::font(style::TextStyle::Heading, QFont::DemiBold); }

QColor errorColor() { return QColor(215, 0, 21); }
QColor warningColor() { return colors::expired(); }

} // namespace tdw::app::admin
