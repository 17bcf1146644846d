#pragma once

// What the administration pages and sheets add to the kit's look: the
// heading of a sheet, and the colours of errors and warnings.

#include <QColor>
#include <QFont>

namespace tdw::app::admin {

// The heading of a sheet: the kit's heading size, semibold.
QFont headingFont();

QColor errorColor();
QColor warningColor();

} // namespace tdw::app::admin
