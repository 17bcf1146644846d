/*
 * Once a second, from construction on, each visible top-level widget of non-empty size is rendered
 * into the folder as a PNG. A text file with its screen position and size follows it. Both files
 * go through QSaveFile, so a reader sees a whole file, never a half-written one.
 */
#include "shell/window_grabs.h"

#include <QApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace tdw::app {
namespace {

QString grabName(const QWidget& window) {
  if (!window.objectName().isEmpty()) return window.objectName();
  QString name = QString::fromLatin1(window.metaObject()->className());
  // Without an object name, the class name is cut after its last colon, so "ns::Viewer" gives
  // "Viewer". A name with no colon gives lastIndexOf -1, and mid(0) keeps it whole.
  return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

} // namespace

std::unique_ptr<WindowGrabs> WindowGrabs::fromEnvironment() {
  const QString folder = qEnvironmentVariable("TDW_DEBUG_GRAB_DIR");
  // An unset variable and a folder that does not exist give null alike, and then no timer is
  // started.
  if (folder.isEmpty() || !QDir(folder).exists()) return nullptr;
  return std::make_unique<WindowGrabs>(folder);
}

WindowGrabs::WindowGrabs(const QString& folder) : folder_(folder) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &WindowGrabs::saveAll);
  timer_.start();
}

void WindowGrabs::saveAll() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && !window->size().isEmpty()) save(*window);
  }
}

void WindowGrabs::save(QWidget& window) {
  const QString name = grabName(window);
  // The picture first, then its place: a reader that sees the place finds
  // the matching picture.
  QSaveFile picture(folder_.filePath(name + QStringLiteral(".png")));
  // Any failure in open, grab-save or commit stops here, so no .geometry is written for a picture
  // that was not stored.
  if (!picture.open(QIODevice::WriteOnly) || !window.grab().save(&picture, "PNG") || !picture.commit()) return;
  // The widget's own origin in global coordinates, which is where the grabbed pixels appear on the
  // screen.
  const QPoint at = window.mapToGlobal(QPoint(0, 0));
  QSaveFile place(folder_.filePath(name + QStringLiteral(".geometry")));
  if (!place.open(QIODevice::WriteOnly)) return;
  place.write(QStringLiteral("%1 %2 %3 %4\n").arg(at.x()).arg(at.y()).arg(window.width()).arg(window.height()).toLatin1());
  place.commit();
}

} // namespace tdw::app
