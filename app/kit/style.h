#pragma once

// The look every window shares: one type scale relative to the desktop's
// font, one palette of roles (primary, secondary and tertiary text, tint,
// edge, accent) on top of the window's palette, the named colours (green,
// orange, …), symbol images tinted in a colour, and labels and tooltips
// that show outside text literally.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <string_view>

namespace tdw::app::style {

// The type scale, largest first. Sizes are laid out against a 13-point body
// text and follow the desktop's font size.
enum class TextStyle {
  Title3,      // 15.6 points
  Heading,     // 15 points (a sheet's or page's heading, with DemiBold)
  Body,        // 13 points: the desktop's font
  Callout,     // 12.35 points
  Subheadline, // 12 points: explanations and status lines
  Caption,     // 11.44 points
  Footnote,    // 11 points: notes and hints
  Caption2,    // 10.66 points
};

// The factor of a style against the body text.
double scale(TextStyle text_style);
// The application font scaled for the style (body is the application font).
QFont font(TextStyle text_style);
QFont font(TextStyle text_style, QFont::Weight weight);
// A font of the given size in points, at the given weight.
QFont font(double point_size, QFont::Weight weight);
// A font of `points` measured against a 13-point body text, at the weight.
QFont bodyRelative(double points, QFont::Weight weight = QFont::Normal);
QFont monospace(TextStyle text_style = TextStyle::Body);
// The fixed-width font at `scale` times the body size.
QFont monospace(double scale);
// Scales the widget's own font and sets its weight.
void scaleFont(QWidget& widget, double factor, QFont::Weight weight);

// The palette's roles. Text roles are the window text at lower strength;
// tint and edge are the faint fill and one-pixel edge of panels and rows.
enum class Role { Primary, Secondary, Tertiary, Tint, Edge, Accent };
QColor color(Role role, const QPalette& palette);
// The role as an opaque colour: the role's text colour (`text_role` of the
// palette) mixed with `background_role`. Rich text ignores a translucent
// text colour.
QColor opaque(Role role, const QPalette& palette, QPalette::ColorRole text_role = QPalette::WindowText,
              QPalette::ColorRole background_role = QPalette::Window);

enum class Named { Green, Orange, Red, Yellow, Blue, Purple, Gray };
// The desktop-neutral shade of a named colour, lighter in a dark palette.
QColor named(Named name, const QPalette& palette);
QColor named(Named name);

QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor accent(const QPalette& palette);
QColor withAlpha(QColor color, double alpha);

// Sets the colour a widget draws its text in: `role` of its palette, and
// for the window text also the text role (a label inside an item view
// draws with it).
void setTextColor(QWidget& widget, const QColor& color, QPalette::ColorRole role = QPalette::WindowText);

// The symbol image drawn in one colour, `size` device-independent pixels
// square, for a screen with the given pixel ratio. Null when the symbol
// has no image.
QPixmap tintedSymbol(std::string_view symbol, int size, const QColor& color, qreal pixel_ratio);

// A label that shows its text exactly as given (never rich text).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A tooltip that shows the text literally, line breaks kept.
QString plainToolTip(const QString& text);

} // namespace tdw::app::style
