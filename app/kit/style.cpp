#include "kit/style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>

#include "model/colors.h"
#include "model/symbols.h"

namespace tdw::app::style {
namespace {

double scale(TextStyle text_style) {
  switch (text_style) {
  case TextStyle::Title3: return 1.2;
  case TextStyle::Body: return 1.0;
  case TextStyle::Callout: return 0.95;
  case TextStyle::Caption: return 0.88;
  case TextStyle::Caption2: return 0.82;
  }
  return 1.0;
}

double basePointSize() {
  const double size = QApplication::font().pointSizeF();
  return size > 0 ? size : 10.0;
}

} // namespace

QFont font(TextStyle text_style) {
  QFont f = QApplication::font();
  f.setPointSizeF(basePointSize() * scale(text_style));
  return f;
}

QFont font(double point_size, QFont::Weight weight) {
  QFont f = QApplication::font();
  f.setPointSizeF(point_size);
  f.setWeight(weight);
  return f;
}

QFont monospace(TextStyle text_style) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(basePointSize() * scale(text_style));
  return f;
}

QColor named(Named name, const QPalette& palette) {
  const bool dark = colors::isDark(palette);
  switch (name) {
  case Named::Green: return colors::online(palette);
  case Named::Orange: return colors::expired(palette);
  case Named::Red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
  case Named::Yellow: return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
  case Named::Blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
  case Named::Purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
  case Named::Gray: return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
  }
  return palette.color(QPalette::WindowText);
}

QColor named(Named name) { return named(name, QApplication::palette()); }

QColor primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor secondary(const QPalette& palette) { return withAlpha(primary(palette), 0.6); }

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

QPixmap tintedSymbol(std::string_view symbol, int size, const QColor& color, qreal pixel_ratio) {
  const QIcon icon = symbolIcon(symbol);
  if (icon.isNull() || size <= 0) return {};
  const QPixmap source = icon.pixmap(QSize(size, size), pixel_ratio);
  if (source.isNull()) return {};
  QPixmap tinted(source.size());
  tinted.setDevicePixelRatio(source.devicePixelRatio());
  tinted.fill(Qt::transparent);
  QPainter painter(&tinted);
  painter.drawPixmap(0, 0, source);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(tinted.rect(), color);
  return tinted;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

} // namespace tdw::app::style
