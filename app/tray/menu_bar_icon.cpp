#include "tray/menu_bar_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tdw::app::menu_bar_icon {

QIcon image(bool dimmed) {
  QPixmap pixmap(36, 36);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(dimmed ? 0.45 : 1.0);
  painter.setPen(QPen(Qt::white, 4));
  painter.drawEllipse(QRectF(4, 4, 28, 28));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(14, 14, 8, 8));
  return QIcon(pixmap);
}

} // namespace tdw::app::menu_bar_icon
