/*
 * Builds the inspector header row. A hand-painted icon square carries the status dot as a child
 * widget, a column holds the name, subtitle and an optional warning line, and the bell and star
 * buttons sit on the right. setDevice pushes a new device snapshot into every part and recomputes
 * the warning and the star. The bell reads and writes the shared MetaDraft and is redrawn from its
 * changed signal. The star writes through device_meta::toggleFavorite and is redrawn only when
 * setDevice brings the updated snapshot.
 */
#include "device/detail_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "device/meta_draft.h"
#include "device/overview_tab.h"
#include "device/symbol_label.h"
#include "kit/elided_label.h"
#include "kit/rounded_panel.h"
#include "kit/status_dot.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/device_meta_ops.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

// Side of the rounded square, diameter of the status dot, and how far the dot reaches past the
// square's corner.
constexpr int kSquare = 44;
constexpr int kDotSize = 10;
constexpr int kDotShift = 3;

// The 44 × 44 rounded square with the system symbol; the status dot sits
// over its bottom-right corner, moved 3 px out.
class IconBlock final : public QWidget {
 public:
  explicit IconBlock(QWidget* parent) : QWidget(parent) {
    // Large enough for the square plus the dot's overhang and glow, since the dot is a child and
    // would be clipped at this widget's edge.
    const int extent = kSquare + kDotShift + StatusDot::kGlow;
    setFixedSize(extent, extent);
  }
  void setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Corner radius 10, filled with the tint colour.
    paintRoundedPanel(painter, QRectF(0, 0, kSquare, kSquare), 10, style::color(style::Role::Tint, palette()));
    constexpr int kSide = 24;
    // The 24 px symbol is centred: (44 − 24) / 2 = 10 px inset on each side.
    const QPixmap image = style::tintedSymbol(symbol_, kSide, style::primary(palette()), devicePixelRatioF());
    // A symbol with no image leaves just the empty square.
    if (!image.isNull()) {
      painter.drawPixmap(QRectF((kSquare - kSide) / 2.0, (kSquare - kSide) / 2.0, kSide, kSide), image,
                         QRectF(image.rect()));
    }
  }

 private:
  std::string symbol_;
};

// Shared look of the bell and star; the 17 px icon size matches the pixmaps updateBell and
// updateStar render.
QToolButton* headerButton() {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setFixedSize(30, 28);
  button->setIconSize(QSize(17, 17));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

} // namespace

QString detailSubtitle(const bn::Device& device) {
  QStringList parts;
  // Example: name "web" and given name "web-3f2" give "web-3f2 · " followed by the state; equal
  // names give the state alone.
  if (device.name != device.given_name) parts << qs(device.given_name);
  parts << deviceStateText(device);
  return parts.join(QStringLiteral(" · "));
}

DetailHeader::DetailHeader(AppModel& model, const bn::Device& device, MetaDraft& draft, QWidget* parent)
    : QWidget(parent),
      model_(model),
      device_(device),
      draft_(draft),
      icon_block_(new IconBlock(this)),
      dot_(new StatusDot(device, kDotSize, icon_block_)),
      name_(new ElidedLabel(Qt::ElideRight, this)),
      subtitle_(new ElidedLabel(Qt::ElideMiddle, this)),
      names_(new QVBoxLayout),
      bell_(headerButton()),
      star_(headerButton()) {
  // The dot widget includes its glow, so the glow margin is subtracted to place the dot itself 3
  // px past the square's bottom-right corner.
  dot_->move(kSquare - kDotSize + kDotShift - StatusDot::kGlow, kSquare - kDotSize + kDotShift - StatusDot::kGlow);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(icon_block_, 0, Qt::AlignTop);

  QFont title = style::font(style::TextStyle::Title3, QFont::DemiBold);
  name_->setFont(title);
  // At most two lines; a longer name ends in "…" and shows whole as the tooltip.
  name_->setLineLimit(2);
  name_->setToolTipWhenElided(true);
  name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  subtitle_->setFont(style::font(style::TextStyle::Callout));
  style::setTextColor(*subtitle_, style::secondary(subtitle_->palette()));
  names_->setContentsMargins(0, 0, 0, 0);
  names_->setSpacing(2);
  names_->addWidget(name_);
  names_->addWidget(subtitle_);
  // Stretch 1 lets the name column take the free width and pushes the buttons to the right edge.
  row->addLayout(names_, 1);
  row->addSpacing(4);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->addWidget(bell_);
  buttons->addWidget(star_);
  row->addLayout(buttons);
  row->setAlignment(buttons, Qt::AlignTop);

  connect(bell_, &QToolButton::clicked, this, [this] {
    // The bell edits only the draft, which is saved elsewhere; notification permission is
    // requested only when turning notifications on.
    const bool notify = !draft_.value().notify;
    draft_.edit([notify](bn::DeviceMeta& meta) { meta.notify = notify; });
    if (notify) model_.notifier().requestAuthorization();
  });
  // The bell follows the draft, so edits from other tabs sharing the draft also redraw it.
  connect(&draft_, &MetaDraft::changed, this, &DetailHeader::updateBell);
  // The favourite is written at once; the star changes only when a new snapshot reaches setDevice.
  connect(star_, &QToolButton::clicked, this, [this] { device_meta::toggleFavorite(model_, device_.key); });

  // The bell is drawn separately because setDevice does not touch it; its state lives in the
  // draft.
  setDevice(device);
  updateBell();
}

void DetailHeader::setDevice(const bn::Device& device) {
  device_ = device;
  static_cast<IconBlock*>(icon_block_)->setSymbol(std::string(osSymbol(device_.os)));
  dot_->setDevice(device_);
  name_->setFullText(qs(device_.name));
  subtitle_->setFullText(detailSubtitle(device_));
  updateWarning();
  updateStar();
}

// An expired key takes precedence over being unreachable; neither case removes the warning.
void DetailHeader::updateWarning() {
  QString text;
  QString help;
  if (device_.expired) {
    text = QStringLiteral("Schlüssel abgelaufen");
    help = QStringLiteral("Das Gerät muss sich neu bei Headscale anmelden.");
  } else if (!device_.in_local_netmap) {
    text = QStringLiteral("Von diesem Computer nicht erreichbar");
    help = QStringLiteral("Das Gerät ist nur über die API bekannt – ACLs oder ein anderes Tailnet verhindern die "
                          "Verbindung.");
  }
  // Unchanged text keeps the current label; otherwise the old one is deleted and, when there is
  // new text, rebuilt.
  if (warning_ && warning_->text() == text) return;
  delete warning_;
  warning_ = nullptr;
  if (text.isEmpty()) return;
  warning_ = new SymbolLabel("exclamationmark.triangle.fill", text, style::named(style::Named::Orange, palette()),
                             style::font(style::TextStyle::Caption), this);
  warning_->setToolTip(help);
  // Added after the subtitle, so the warning appears under it in the name column.
  names_->addWidget(warning_);
}

void DetailHeader::updateBell() {
  // Reads the draft, not device_, so a pending unsaved toggle already shows.
  const bool notify = draft_.value().notify;
  const QColor tint = notify ? style::accent(palette()) : style::secondary(palette());
  bell_->setIcon(QIcon(style::tintedSymbol(notify ? "bell.fill" : "bell", 17, tint, devicePixelRatioF())));
  bell_->setToolTip(notify ? QStringLiteral("Keine Mitteilungen mehr zu diesem Gerät")
                           : QStringLiteral("Mitteilen, wenn das Gerät online oder offline geht"));
}

void DetailHeader::updateStar() {
  // Reads the snapshot, so the star shows the saved favourite state.
  const bool favorite = device_.meta.favorite;
  const QColor tint = favorite ? style::named(style::Named::Yellow, palette()) : style::secondary(palette());
  star_->setIcon(QIcon(style::tintedSymbol(favorite ? "star.fill" : "star", 17, tint, devicePixelRatioF())));
  star_->setToolTip(favorite ? QStringLiteral("Aus Favoriten entfernen") : QStringLiteral("Zu Favoriten hinzufügen"));
}

} // namespace tdw::app
