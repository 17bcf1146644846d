/*
 * Decides how each connect button looks for a device and kind, paints every ConnectButton itself
 * as a rounded tile with the tinted symbol above the label, and lines the buttons up in a row
 * whose clicks ask the model to connect. ConnectButtons::setDevice recomputes every button's look
 * from the new snapshot.
 */
#include "device/connect_buttons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "kit/style.h"
#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/device_display.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Vertical layout: padding, an 18-pixel symbol line holding a centred 16-pixel symbol, a 3-pixel
// gap, the text line, then padding again.
constexpr int kSymbolHeight = 18;
constexpr int kSymbolSize = 16;
constexpr int kGap = 3;
constexpr int kPadding = 7;

bool serviceAvailable(const bn::Device& device, bn::ConnectKind kind) {
  switch (kind) {
  case bn::ConnectKind::Ssh:
  // SFTP uses the same probe result as SSH.
  case bn::ConnectKind::Sftp: return hasSSH(device);
  case bn::ConnectKind::Vnc: return hasVNC(device);
  case bn::ConnectKind::Rdp: return hasRDP(device);
  case bn::ConnectKind::Web: return hasWeb(device);
  }
  // Reached only for a value outside the enumerators.
  return false;
}

QFont labelFont() {
  QFont f = style::font(style::TextStyle::Caption2, QFont::Medium);
  return f;
}

} // namespace

ConnectButtonLook connectButtonLook(const bn::Device& device, bn::ConnectKind kind) {
  const QString label = qs(kindId(kind));
  const bool probed = device.probed_at.has_value();
  const bool available = serviceAvailable(device, kind);
  ConnectButtonLook look;
  // The web button stays enabled while the device is offline.
  look.enabled = device.online || kind == bn::ConnectKind::Web;
  look.highlighted = device.online && probed && available;
  // An online device with a probed, closed VNC port gets 0.45; an offline SSH button also gets
  // 0.45 and is disabled, so it is drawn at 0.45 × 0.4 = 0.18.
  if (kind == bn::ConnectKind::Web || (device.online && (!probed || available))) {
    look.opacity = 1.0;
  } else {
    look.opacity = 0.45;
  }
  if (!device.online) {
    look.help = QStringLiteral("Gerät ist offline");
  } else if (!probed || available) {
    look.help = label + QStringLiteral(" verbinden");
  } else {
    look.help = label + QStringLiteral(": Port scheint geschlossen – trotzdem versuchen");
  }
  return look;
}

ConnectButton::ConnectButton(bn::ConnectKind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  setText(qs(kindId(kind)));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
}

void ConnectButton::setLook(const ConnectButtonLook& look) {
  look_ = look;
  setEnabled(look.enabled);
  setToolTip(look.help);
  update();
}

double ConnectButton::drawnOpacity() const { return look_.opacity * (isEnabled() ? 1.0 : 0.4); }

QSize ConnectButton::sizeHint() const {
  const QFontMetrics metrics(labelFont());
  // The label's width plus 16 pixels of margin, at least 48 pixels.
  const int width = std::max(metrics.horizontalAdvance(text()) + 16, 48);
  return {width, kPadding + kSymbolHeight + kGap + metrics.height() + kPadding};
}

// At a minimum width of 36 the row can squeeze buttons narrower than their labels.
QSize ConnectButton::minimumSizeHint() const { return {36, sizeHint().height()}; }

void ConnectButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(drawnOpacity());
  const QColor primary = style::primary(palette());
  const QColor accent = style::accent(palette());
  const QColor content = look_.highlighted ? accent : primary;

  // The half-pixel inset puts the 1-pixel pen on pixel centres, so the border stays sharp.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(look_.highlighted ? style::withAlpha(accent, 0.35) : style::withAlpha(primary, 0.06), 1.0));
  painter.setBrush(style::withAlpha(primary, backgroundAlpha()));
  painter.drawRoundedRect(frame, 8, 8);
  // The focus ring sits one pixel inside the border; with TabFocus only keyboard navigation gives
  // focus.
  if (hasFocus()) {
    painter.setPen(QPen(style::withAlpha(accent, 0.8), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 7, 7);
  }

  const QPixmap symbol = style::tintedSymbol(kindSymbol(kind_), kSymbolSize, content, devicePixelRatioF());
  const QFontMetrics metrics(labelFont());
  // Centres the whole block of symbol, gap and text line vertically within the button's height.
  const int top = (height() - (kSymbolHeight + kGap + metrics.height())) / 2;
  // Without a symbol the label still sits at the same place.
  if (!symbol.isNull()) {
    const QRectF target((width() - kSymbolSize) / 2.0, top + (kSymbolHeight - kSymbolSize) / 2.0, kSymbolSize,
                        kSymbolSize);
    painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
  }
  painter.setFont(labelFont());
  painter.setPen(content);
  painter.drawText(QRect(0, top + kSymbolHeight + kGap, width(), metrics.height()), Qt::AlignCenter, text());
}

ConnectButtons::ConnectButtons(AppModel& model, const bn::Device& device, std::vector<bn::ConnectKind> kinds,
                               QWidget* parent)
    : QWidget(parent), model_(model), device_(device) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (bn::ConnectKind kind : kinds) {
    auto* button = new ConnectButton(kind, this);
    row->addWidget(button, 1);
    buttons_.push_back(button);
    // The click uses device_ as it is at click time, not the device passed when the row was built.
    connect(button, &QAbstractButton::clicked, this, [this, kind] { model_.connect(device_, kind); });
  }
  setDevice(device);
}

void ConnectButtons::setDevice(const bn::Device& device) {
  device_ = device;
  for (ConnectButton* button : buttons_) button->setLook(connectButtonLook(device_, button->kind()));
}

ConnectButton* ConnectButtons::button(bn::ConnectKind kind) const {
  for (ConnectButton* b : buttons_) {
    if (b->kind() == kind) return b;
  }
  return nullptr;
}

} // namespace tdw::app
