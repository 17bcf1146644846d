#pragma once

// The look shared by the device components and the inspector: text styles
// relative to the application font, the named colours (green, orange, …),
// the primary and secondary text colours, symbol images tinted in a colour,
// and labels and tooltips that show outside text literally.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <string_view>

namespace tdw::app::style {

enum class TextStyle { Title3, Body, Callout, Caption, Caption2 };

// The application font scaled for the style (body is the application font).
QFont font(TextStyle text_style);
// A font of the given size in points, at the given weight.
QFont font(double point_size, QFont::Weight weight);
QFont monospace(TextStyle text_style = TextStyle::Body);

enum class Named { Green, Orange, Red, Yellow, Blue, Purple, Gray };
// The desktop-neutral shade of a named colour, lighter in a dark palette.
QColor named(Named name, const QPalette& palette);
QColor named(Named name);

QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor accent(const QPalette& palette);
QColor withAlpha(QColor color, double alpha);

// The symbol image drawn in one colour, `size` device-independent pixels
// square, for a screen with the given pixel ratio. Null when the symbol
// has no image.
QPixmap tintedSymbol(std::string_view symbol, int size, const QColor& color, qreal pixel_ratio);

// A label that shows its text exactly as given (never rich text).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A tooltip that shows the text literally, line breaks kept.
QString plainToolTip(const QString& text);

} // namespace tdw::app::style
