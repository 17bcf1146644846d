/*
 * Derives the status colours from a palette, with set shades for dark and light appearance. The
 * forms without a palette read the application's current palette.
 */
#include "model/colors.h"

#include <QGuiApplication>

namespace tdw::app::colors {

bool isDark(const QPalette& palette) {
  // The appearance counts as dark when the window background is less light than the window text.
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor online(const QPalette& palette) {
  return isDark(palette) ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor offline(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  // Offline is the text colour at 30 % opacity.
  color.setAlphaF(0.3f);
  return color;
}

QColor expired(const QPalette& palette) {
  return isDark(palette) ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QColor brand() { return QColor::fromRgbF(0.16f, 0.47f, 0.98f, 1.0f); }

QColor online() { return online(QGuiApplication::palette()); }
QColor offline() { return offline(QGuiApplication::palette()); }
QColor expired() { return expired(QGuiApplication::palette()); }

} // namespace tdw::app::colors
