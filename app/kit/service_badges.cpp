/*
 * Turns a device's open ports into a list of short labels, each once, and draws them as rounded,
 * tinted capsules in a row. serviceBadgeLabels maps each port's service through badgeLabel, keeps
 * the first occurrence of each label and stable-sorts the list by its place in kOrder.
 * ServiceBadges::setDevice stores that list in labels_, hides or shows the widget, and asks for a
 * new layout and repaint. sizeHint and paintEvent walk labels_ with the same badgeRect and kGap
 * steps, so the measured width matches what is painted.
 */
#include "kit/service_badges.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "kit/style.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

constexpr std::array<std::string_view, 4> kOrder = {"SSH", "VNC", "RDP", "WEB"};
constexpr double kGap = 3.0;

// A label not in kOrder gets rank 4, the end iterator's distance, so all such labels tie with each
// other and sort after the four known ones.
std::size_t rank(const std::string& label) {
  const auto found = std::find(kOrder.begin(), kOrder.end(), label);
  return static_cast<std::size_t>(found - kOrder.begin());
}

std::string badgeLabel(const std::string& service) {
  if (service == "HTTPS" || service == "HTTP" || service == "Cockpit" || service == "Web") return "WEB";
  return utf8(qs(service).toUpper());
}

} // namespace

std::vector<std::string> serviceBadgeLabels(const bn::Device& device) {
  std::vector<std::string> labels;
  for (const bn::PortStatus& port : device.open_ports) {
    std::string label = badgeLabel(port.service);
    // The linear search keeps first-seen order; for example, ports HTTP, SSH, HTTPS, FTP give WEB,
    // SSH, FTP before sorting.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
  }
  // The sort is stable, so labels of equal rank keep their first-seen order: WEB, SSH, FTP becomes
  // SSH, WEB, FTP.
  std::stable_sort(labels.begin(), labels.end(),
                   [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return labels;
}

QColor serviceBadgeColor(const std::string& label, const QPalette& palette) {
  if (label == "SSH") return style::named(style::Named::Green, palette);
  if (label == "VNC") return style::named(style::Named::Purple, palette);
  if (label == "RDP") return style::named(style::Named::Blue, palette);
  if (label == "WEB") return style::named(style::Named::Orange, palette);
  return style::named(style::Named::Gray, palette);
}

ServiceBadges::ServiceBadges(const bn::Device& device, bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setDevice(device);
}

void ServiceBadges::setDevice(const bn::Device& device) {
  std::vector<std::string> labels = serviceBadgeLabels(device);
  // Only an unchanged non-empty list returns early; an empty list always goes on, so hide() runs
  // even on the constructor's first call, when labels_ is still empty.
  if (labels == labels_ && !labels_.empty()) return;
  labels_ = std::move(labels);
  // Never shown as a window of its own: without a parent it only hides.
  if (labels_.empty()) {
    hide();
  } else if (parentWidget()) {
    show();
  }
  updateGeometry();
  update();
}

QFont ServiceBadges::badgeFont() const {
  return style::font(compact_ ? 9.0 : 10.0, QFont::DemiBold);
}

QRectF ServiceBadges::badgeRect(const QString& text, double x) const {
  const QFontMetricsF metrics(badgeFont());
  const double side = compact_ ? 4.0 : 5.0;
  // Width is the text advance rounded up plus the side padding at both ends, and height is the
  // font height rounded up plus 2; for example, a compact advance of 17.3 px gives 18 + 8 = 26 px.
  return {x, 0.0, std::ceil(metrics.horizontalAdvance(text)) + 2 * side, std::ceil(metrics.height()) + 2.0};
}

QSize ServiceBadges::sizeHint() const {
  if (labels_.empty()) return {0, 0};
  double x = 0;
  double height = 0;
  for (const std::string& label : labels_) {
    const QRectF rect = badgeRect(qs(label), x);
    x = rect.right() + kGap;
    height = std::max(height, rect.height());
  }
  // The gap after the last badge is taken back: badges 26 and 30 wide leave x at 26 + 3 + 30 + 3 =
  // 62, so the width is 59.
  return {static_cast<int>(std::ceil(x - kGap)), static_cast<int>(std::ceil(height))};
}

void ServiceBadges::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(badgeFont());
  // Centres the row vertically when the layout makes the widget taller than its hint.
  const double top = (height() - sizeHint().height()) / 2.0;
  double x = 0;
  for (const std::string& label : labels_) {
    const QString text = qs(label);
    const QRectF rect = badgeRect(text, x).translated(0, top);
    const QColor color = serviceBadgeColor(label, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::withAlpha(color, 0.15));
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    x = rect.right() + kGap;
  }
}

} // namespace tdw::app
