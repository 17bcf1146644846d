/*
 * Keeps one lazily created counter, parented to the application, that grows on each change of the
 * clipboard mode and ignores the other clipboard modes.
 */
#include "viewer/clipboard_watch.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tdw::app {

ClipboardWatch& ClipboardWatch::shared() {
  static auto* watch = new ClipboardWatch; // lives as long as the application
  return *watch;
}

ClipboardWatch::ClipboardWatch() : QObject(QGuiApplication::instance()) {
  connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
    if (mode == QClipboard::Clipboard) ++count_;
  });
}

} // namespace tdw::app
