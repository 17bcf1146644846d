/*
 * Adapts the shared device row for the quick-connect list: a fixed height, its own layout, the
 * service badges and an optional server label. setDevice refreshes the subtitle and the server
 * label whenever render reuses the row. fillColor supplies the tint for the selected row.
 */
#include "tray/quick_row.h"

#include <QHBoxLayout>

#include "kit/elided_label.h"
#include "kit/service_badges.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "tray/row_texts.h"

namespace tdw::app {
namespace {

// Margins, spacing and sizes for the quick-connect rows; the badges are not compact, and the
// selection fill has 8-pixel corners.
const DeviceRowLayout kLayout{.margins = QMargins(10, 7, 10, 7), .spacing = 10, .dot_size = 9, .icon_size = 18,
                              .title_points = 14, .subtitle_points = 11.5, .star_size = 10,
                              .compact_badges = false, .fill_radius = 8};

} // namespace

QuickRow::QuickRow(AppModel& model, const bn::Device& device, std::function<void()> action, QWidget* parent)
    : DeviceRow(model, device, std::move(action), kLayout, parent) {
  setFixedHeight(kHeight);
  row().addWidget(badges_);
  server_ = new ElidedLabel(Qt::ElideRight, this);
  server_->setFont(style::font(style::TextStyle::Caption));
  style::setTextColor(*server_, style::tertiary(palette()));
  server_->setMaximumWidth(140);
  row().addWidget(server_);
  // The first fill goes through the same path as later updates, so the server label starts out
  // right.
  setDevice(device_);
}

void QuickRow::setDevice(const bn::Device& device) {
  device_ = device;
  showDevice(quickRowSubtitle(device_));
  // With fewer than two servers, or no snapshot, the server label is emptied and hidden.
  const bool servers = model_.snapshot() && model_.snapshot()->servers.size() >= 2;
  server_->setFullText(servers ? qs(model_.serverName(device_.server_id)) : QString());
  server_->setVisible(servers);
}

// A hidden label reports empty text, whatever it last held.
QString QuickRow::serverName() const { return server_->isHidden() ? QString() : server_->fullText(); }

QColor QuickRow::fillColor() const {
  return isSelected() ? style::withAlpha(style::accent(palette()), 0.18) : QColor(Qt::transparent);
}

} // namespace tdw::app
