/*
 * Builds the tray window's header row and keeps it in step with the model. HeaderButton paints a
 * tinted symbol that can be rotated. LocalStatusLine renders a LocalStatus as an optional mark
 * beside elided text and rebuilds both when the palette changes. TrayWindowHeader wires its three
 * buttons to the model's refresh and window router, emitting windowOpening before either window
 * opens. It updates the status line on every snapshot change and drives the refresh arrow's angle
 * through a QVariantAnimation that follows the model's refreshing flag.
 */
#include "tray/tray_window_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/elided_label.h"
#include "kit/logo_mark.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/colors.h"

namespace tdw::app {
namespace {

constexpr int kSymbolSize = 16;
constexpr int kMarkSize = 12;

} // namespace

HeaderButton::HeaderButton(std::string symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
  // sizeHint is a constant 26 × 24, so the button keeps that size whatever its layout offers.
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::NoFocus);
  setToolTip(help);
}

void HeaderButton::setAngle(double degrees) {
  angle_ = degrees;
  update();
}

void HeaderButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QColor color = style::secondary(palette());
  // A pressed button switches to the primary colour as feedback.
  if (isDown()) color = style::primary(palette());
  const QPixmap image = style::tintedSymbol(symbol_, kSymbolSize, color, devicePixelRatioF());
  // A null pixmap from tintedSymbol leaves the button blank instead of drawing an empty image.
  if (image.isNull()) return;
  // Translating to the centre before rotating makes the symbol turn in place. The target rectangle
  // is therefore centred on the origin.
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(angle_);
  painter.drawPixmap(QRectF(-kSymbolSize / 2.0, -kSymbolSize / 2.0, kSymbolSize, kSymbolSize), image,
                     QRectF(image.rect()));
}

LocalStatusLine::LocalStatusLine(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  mark_ = new QLabel(this);
  text_ = new ElidedLabel(Qt::ElideRight, this);
  text_->setFont(style::font(style::TextStyle::Caption));
  layout->addWidget(mark_, 0, Qt::AlignVCenter);
  layout->addWidget(text_, 1);
  // Applies the default status (Loading, empty text), so the mark is hidden before the first real
  // status arrives.
  setStatus(status_);
}

void LocalStatusLine::setStatus(const LocalStatus& status) {
  status_ = status;
  restyle();
}

void LocalStatusLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours are taken from the palette only inside restyle, so a palette change must re-run it to
  // recolour the text and rebuild the pixmaps.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void LocalStatusLine::restyle() {
  text_->setFullText(status_.text);
  // Pixmaps are made at the device pixel ratio so that the marks stay sharp on high-density
  // screens.
  const qreal ratio = devicePixelRatioF();
  switch (status_.kind) {
  case LocalStatus::Kind::Loading:
    mark_->hide();
    style::setTextColor(*text_, style::secondary(palette()));
    break;
  case LocalStatus::Kind::Error: {
    const QColor orange = style::named(style::Named::Orange, palette());
    mark_->setPixmap(style::tintedSymbol("exclamationmark.triangle.fill", kMarkSize, orange, ratio));
    mark_->setFixedSize(kMarkSize, kMarkSize);
    mark_->show();
    style::setTextColor(*text_, orange);
    break;
  }
  case LocalStatus::Kind::Connected: {
    // Example: at ratio 2 the dot is 12 × 12 physical pixels, but once its ratio is set it lays
    // out as 6 × 6.
    QPixmap dot(QSize(6, 6) * ratio);
    dot.setDevicePixelRatio(ratio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::online(palette()));
    painter.drawEllipse(QRectF(0, 0, 6, 6));
    // The painter must finish before the pixmap is copied into the label.
    painter.end();
    mark_->setPixmap(dot);
    mark_->setFixedSize(6, 6);
    mark_->show();
    style::setTextColor(*text_, style::secondary(palette()));
    break;
  }
  }
}

TrayWindowHeader::TrayWindowHeader(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 8);
  row->setSpacing(10);
  row->addWidget(new LogoMark(30, this));

  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  auto* title = new QLabel(QStringLiteral("Tidewell"), this);
  QFont headline = style::font(style::TextStyle::Body, QFont::DemiBold);
  title->setFont(headline);
  status_ = new LocalStatusLine(this);
  titles->addWidget(title);
  titles->addWidget(status_);
  row->addLayout(titles, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  refresh_ = new HeaderButton("arrow.clockwise", QStringLiteral("Aktualisieren (Strg+R)"), this);
  main_window_ = new HeaderButton("macwindow", QStringLiteral("Hauptfenster öffnen"), this);
  settings_ = new HeaderButton("gearshape", QStringLiteral("Einstellungen"), this);
  for (HeaderButton* button : {refresh_, main_window_, settings_}) buttons->addWidget(button);
  row->addLayout(buttons);

  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.refreshAll(); });
  connect(main_window_, &QAbstractButton::clicked, this, [this] {
    // windowOpening is emitted first so the popup can hide before the new window appears. Without
    // a router the signal still fires, but nothing opens.
    emit windowOpening();
    if (WindowRouter* router = model_.windowRouter()) router->openWindow("main");
  });
  connect(settings_, &QAbstractButton::clicked, this, [this] {
    emit windowOpening();
    if (WindowRouter* router = model_.windowRouter()) router->openSettings();
  });

  // One turn every 0.8 s while refreshing; back to rest when done.
  connect(&turn_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { refresh_->setAngle(value.toDouble()); });
  connect(&model_, &AppModel::isRefreshingChanged, this, &TrayWindowHeader::followRefreshing);
  connect(&model_, &AppModel::snapshotChanged, this,
          [this] { status_->setStatus(localStatus(model_.snapshot())); });
  // This first sync is needed because otherwise the status line and the arrow would keep their
  // defaults until the model's first change signal.
  status_->setStatus(localStatus(model_.snapshot()));
  followRefreshing();
}

void TrayWindowHeader::followRefreshing() {
  // Stopping first lets a new state replace an animation that is still running, such as the
  // settling turn when a refresh starts again.
  turn_.stop();
  if (model_.isRefreshing()) {
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(800);
    turn_.setEasingCurve(QEasingCurve::Linear);
    // A loop count of -1 repeats indefinitely, one full turn every 800 ms, until the next
    // followRefreshing call stops it.
    turn_.setLoopCount(-1);
    turn_.start();
  } else if (refresh_->angle() != 0.0) {
    turn_.setStartValue(refresh_->angle());
    turn_.setEndValue(0.0);
    turn_.setDuration(350);
    turn_.setEasingCurve(QEasingCurve::InOutQuad);
    turn_.setLoopCount(1);
    turn_.start();
  }
}

} // namespace tdw::app
