/*
 * Implements the shared look. The font helpers scale the application font by factors measured
 * against a 13-point body. The colour helpers derive text roles by lowering the alpha of the
 * palette's window text, and named colours pick a fixed light or dark shade. opaque blends a role
 * over the background instead of using alpha. tintedSymbol recolours an icon by compositing, and
 * plainLabel and plainToolTip keep outside text from being read as markup.
 */
#include "kit/style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>

#include "model/colors.h"
#include "model/symbols.h"

namespace tdw::app::style {
namespace {

// The body size that the scale's points are measured against.
constexpr double kBodyPoints = 13.0;

double basePointSize() {
  const double size = QApplication::font().pointSizeF();
  // A font set in pixels reports a point size of -1, so the base falls back to 10 points in that
  // case.
  return size > 0 ? size : 10.0;
}

// The strength of a role against the window text.
double alphaOf(Role role) {
  switch (role) {
  case Role::Primary: return 1.0;
  case Role::Secondary: return 0.6;
  case Role::Tertiary: return 0.35;
  case Role::Tint: return 0.06;
  case Role::Edge: return 0.12;
  case Role::Accent: return 1.0;
  }
  // Reached only for a value outside the enum, since the switch names every enumerator.
  return 1.0;
}

} // namespace

double scale(TextStyle text_style) {
  switch (text_style) {
  case TextStyle::Title3: return 1.2;
  // With a 10-point desktop font, Heading gives 10 × 15 / 13 ≈ 11.5 points.
  case TextStyle::Heading: return 15.0 / kBodyPoints;
  case TextStyle::Body: return 1.0;
  case TextStyle::Callout: return 0.95;
  case TextStyle::Subheadline: return 12.0 / kBodyPoints;
  case TextStyle::Caption: return 0.88;
  case TextStyle::Footnote: return 11.0 / kBodyPoints;
  case TextStyle::Caption2: return 0.82;
  }
  return 1.0;
}

QFont font(TextStyle text_style) {
  QFont f = QApplication::font();
  f.setPointSizeF(basePointSize() * scale(text_style));
  return f;
}

QFont font(TextStyle text_style, QFont::Weight weight) {
  QFont f = font(text_style);
  f.setWeight(weight);
  return f;
}

QFont font(double point_size, QFont::Weight weight) {
  QFont f = QApplication::font();
  f.setPointSizeF(point_size);
  f.setWeight(weight);
  return f;
}

QFont bodyRelative(double points, QFont::Weight weight) {
  // For example, 11 points on a 10-point desktop font gives 10 × 11 / 13 ≈ 8.46 points.
  return font(basePointSize() * points / kBodyPoints, weight);
}

QFont monospace(TextStyle text_style) { return monospace(scale(text_style)); }

QFont monospace(double scale) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(basePointSize() * scale);
  return f;
}

void scaleFont(QWidget& widget, double factor, QFont::Weight weight) {
  QFont f = widget.font();
  // Scales whichever unit the font was set in; when neither size is positive, only the weight
  // changes. Pixel sizes round to the nearest pixel: 13 × 0.9 + 0.5 = 12.2 becomes 12.
  if (f.pointSizeF() > 0) {
    f.setPointSizeF(f.pointSizeF() * factor);
  } else if (f.pixelSize() > 0) {
    f.setPixelSize(static_cast<int>(f.pixelSize() * factor + 0.5));
  }
  f.setWeight(weight);
  widget.setFont(f);
}

QColor color(Role role, const QPalette& palette) {
  if (role == Role::Accent) return palette.color(QPalette::Highlight);
  return withAlpha(palette.color(QPalette::WindowText), alphaOf(role));
}

QColor opaque(Role role, const QPalette& palette, QPalette::ColorRole text_role,
              QPalette::ColorRole background_role) {
  // Reads the Active group explicitly, so the result does not follow the palette's current colour
  // group.
  const QColor text = role == Role::Accent ? palette.color(QPalette::Active, QPalette::Highlight)
                                           : palette.color(QPalette::Active, text_role);
  const QColor back = palette.color(QPalette::Active, background_role);
  const double a = alphaOf(role);
  // A linear blend per channel: Secondary (0.6) of black text on a white background gives 0.4 in
  // each channel.
  return QColor::fromRgbF(static_cast<float>(text.redF() * a + back.redF() * (1 - a)),
                          static_cast<float>(text.greenF() * a + back.greenF() * (1 - a)),
                          static_cast<float>(text.blueF() * a + back.blueF() * (1 - a)));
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
  // Reached only for a value outside the enum.
  return palette.color(QPalette::WindowText);
}

QColor named(Named name) { return named(name, QApplication::palette()); }

QColor primary(const QPalette& palette) { return color(Role::Primary, palette); }
QColor secondary(const QPalette& palette) { return color(Role::Secondary, palette); }
QColor tertiary(const QPalette& palette) { return color(Role::Tertiary, palette); }
QColor accent(const QPalette& palette) { return color(Role::Accent, palette); }

QColor withAlpha(QColor color, double alpha) {
  // Multiplies rather than replaces the alpha, so an already translucent colour gets fainter: 0.6
  // × 0.15 = 0.09.
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

void setTextColor(QWidget& widget, const QColor& color, QPalette::ColorRole role) {
  QPalette p = widget.palette();
  p.setColor(role, color);
  if (role == QPalette::WindowText) p.setColor(QPalette::Text, color);
  widget.setPalette(p);
}

QPixmap tintedSymbol(std::string_view symbol, int size, const QColor& color, qreal pixel_ratio) {
  const QIcon icon = symbolIcon(symbol);
  if (icon.isNull() || size <= 0) return {};
  const QPixmap source = icon.pixmap(QSize(size, size), pixel_ratio);
  if (source.isNull()) return {};
  QPixmap tinted(source.size());
  // Copying the ratio keeps the tinted pixmap at the same logical size as the source.
  tinted.setDevicePixelRatio(source.devicePixelRatio());
  tinted.fill(Qt::transparent);
  QPainter painter(&tinted);
  painter.drawPixmap(0, 0, source);
  // SourceIn keeps the icon's alpha on the transparent canvas and replaces its colour with
  // `color`, so only the shape remains.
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
  // The text is escaped first so it cannot turn into markup, and pre-wrap keeps its line breaks
  // and runs of spaces. Empty text returns an empty string.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

} // namespace tdw::app::style
