/*
 * A square label showing the bundled application SVG, rendered at the widget's device pixel ratio.
 */
#include "settings/app_logo.h"

#include <QIcon>

namespace tdw::app {

AppLogo::AppLogo(int size, QWidget* parent) : QLabel(parent) {
  setFixedSize(size, size);
  setAlignment(Qt::AlignCenter);
  const QIcon icon(QStringLiteral(":/app.tidewell.Tidewell.svg"));
  setPixmap(icon.pixmap(QSize(size, size), devicePixelRatioF()));
}

} // namespace tdw::app
