#pragma once

// The type scale and colours of the administration pages and sheets: sizes
// relative to the application's body font, the secondary text colour, and
// symbol images tinted in a colour.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <string_view>

class QLabel;
class QWidget;

namespace tdw::app::admin {

// The heading of a sheet: a size above the body, semibold.
QFont headingFont();
// Smaller texts: notes and hints (caption), explanations and status (callout).
QFont captionFont();
QFont calloutFont();
// The system's fixed-width font, `scale` times the body size.
QFont monoFont(double scale = 1.0);

// Text of lesser weight (the palette's placeholder colour).
QColor secondaryColor(const QWidget& widget);
QColor errorColor();
QColor warningColor();

// A label's text colour.
void setTextColor(QLabel& label, const QColor& color);

// The symbol's image at `size` pixels, every opaque pixel in `color`.
QPixmap tintedSymbol(std::string_view symbol, const QColor& color, int size);

} // namespace tdw::app::admin
