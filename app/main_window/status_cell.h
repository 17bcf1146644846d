#pragma once

// The device table's "Status" cell: "Dieser Computer" for this computer,
// "Online", or how long ago the device was last seen; the exact time of
// the last contact as its tooltip.

#include <QColor>
#include <QPalette>
#include <QString>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

struct StatusCellLook {
  QString text;
  QColor color;
  QString toolTip; // empty: none
};

StatusCellLook statusCellLook(const bn::Device& device, const QPalette& palette);

} // namespace tdw::app
