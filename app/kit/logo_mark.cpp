/*
 * Draws the application's icon, looked up again on each paint, smoothly scaled into a fixed
 * square; paints nothing when no icon is found.
 */
#include "kit/logo_mark.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

namespace tdw::app {

LogoMark::LogoMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size_, size_);
}

QIcon LogoMark::applicationIcon() {
  const QIcon window = QGuiApplication::windowIcon();
  if (!window.isNull()) return window;
  const QString bundled = QStringLiteral(":/app.tidewell.Tidewell.svg");
  return QFile::exists(bundled) ? QIcon(bundled) : QIcon();
}

void LogoMark::paintEvent(QPaintEvent*) {
  const QIcon icon = applicationIcon();
  if (icon.isNull()) return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
  // Requested at the device pixel ratio, so the icon stays sharp on high-density screens.
  const QPixmap image = icon.pixmap(QSize(size_, size_), devicePixelRatioF());
  painter.drawPixmap(QRectF(0, 0, size_, size_), image, QRectF(image.rect()));
}

} // namespace tdw::app
