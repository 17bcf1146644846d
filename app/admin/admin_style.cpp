#include "admin/admin_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

#include "model/colors.h"
#include "model/symbols.h"

namespace tdw::app::admin {
namespace {

// The body size that the other sizes are measured against.
constexpr double kBody = 13.0;

QFont scaled(QFont font, double size) {
  const double body = QApplication::font().pointSizeF();
  font.setPointSizeF((body > 0 ? body : 10.0) * size / kBody);
  return font;
}

} // namespace

QFont headingFont() {
  QFont font = scaled(QApplication::font(), 15.0);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont captionFont() { return scaled(QApplication::font(), 11.0); }
QFont calloutFont() { return scaled(QApplication::font(), 12.0); }

QFont monoFont(double scale) {
  return scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), kBody * scale);
}

QColor secondaryColor(const QWidget& widget) {
  return widget.palette().color(QPalette::PlaceholderText);
}

QColor errorColor() { return QColor(215, 0, 21); }
QColor warningColor() { return colors::expired(); }

void setTextColor(QLabel& label, const QColor& color) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label.setPalette(palette);
}

QPixmap tintedSymbol(std::string_view symbol, const QColor& color, int size) {
  QPixmap pixmap = symbolIcon(symbol).pixmap(size, size);
  if (pixmap.isNull()) return pixmap;
  QPainter painter(&pixmap);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), color);
  return pixmap;
}

} // namespace tdw::app::admin
