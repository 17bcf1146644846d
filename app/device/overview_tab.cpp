/*
 * Shows one device's overview as four form sections that rebuild() throws away and recreates:
 * status and connection, addresses, probed services, and collapsible details. Rebuilds happen on
 * construction, on a different device, on new ping results or ping state, and on snapshot changes
 * only when the server row would appear or vanish. The ping and probe buttons call into AppModel,
 * whose signals come back here through rebuild. The details toggle keeps its open state in user
 * defaults, so it survives rebuilds and device switches.
 */
#include "device/overview_tab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "device/copy_row.h"
#include "device/flow_row.h"
#include "device/form_section.h"
#include "kit/spinner.h"
#include "kit/style.h"
#include "device/symbol_label.h"
#include "model/app_model.h"
#include "model/colors.h"
#include "model/device_display.h"
#include "model/fmt.h"
#include "model/qt_text.h"
#include "model/user_defaults.h"

namespace tdw::app {
namespace {

QLabel* coloredLabel(const QString& text, const QColor& color, QWidget* parent = nullptr) {
  QLabel* label = style::plainLabel(text, parent);
  style::setTextColor(*label, color);
  return label;
}

// A missing value stays nullopt instead of becoming an empty string, so CopyRow receives the
// absence.
std::optional<QString> optionalText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return qs(*text);
}

QString joined(const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& item : items) list << qs(item);
  return list.join(QStringLiteral(", "));
}

// One open port: the service in medium weight, the port in the secondary colour.
class PortBadge final : public QWidget {
 public:
  // The service and port are plain text; the tooltip appears only when a latency is known.
  PortBadge(const bn::PortStatus& port, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    QLabel* service = style::plainLabel(qs(port.service), this);
    QFont medium = style::font(style::TextStyle::Callout, QFont::Medium);
    service->setFont(medium);
    QLabel* number = coloredLabel(QString::number(port.port), style::secondary(palette()), this);
    number->setFont(style::font(style::TextStyle::Callout));
    row->addWidget(service);
    row->addWidget(number);
    if (port.latency_ms) {
      setToolTip(style::plainToolTip(QStringLiteral("%1 auf Port %2, %3 ms")
                                         .arg(qs(port.service))
                                         .arg(port.port)
                                         .arg(*port.latency_ms)));
    }
    // A fixed policy makes the FlowRow use the badge's size hint as its size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::withAlpha(style::primary(palette()), 0.07));
    // A radius of half the height gives the badge round ends.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};

} // namespace

QString deviceStateText(const bn::Device& device) {
  // The order sets precedence: this computer over online, online over a last-seen time, and
  // offline last.
  if (device.is_self) return QStringLiteral("Dieser Computer");
  if (device.online) return QStringLiteral("Online");
  if (device.last_seen) return QStringLiteral("Zuletzt ") + fmt::ago(device.last_seen);
  return QStringLiteral("Offline");
}

OverviewTab::OverviewTab(AppModel& model, const bn::Device& device, QWidget* parent)
    : QWidget(parent), model_(model), device_(device), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(18);
  // Remembered so that snapshot changes rebuild only when this result flips.
  shows_server_ = showsServer();
  connect(&model_, &AppModel::pingResultsChanged, this, &OverviewTab::rebuild);
  connect(&model_, &AppModel::pingingChanged, this, &OverviewTab::rebuild);
  connect(&model_, &AppModel::snapshotChanged, this, [this] {
    if (showsServer() == shows_server_) return;
    shows_server_ = showsServer();
    rebuild();
  });
  rebuild();
}

void OverviewTab::setDevice(const bn::Device& device) {
  // An equal device keeps the current widgets instead of rebuilding.
  if (device == device_) return;
  device_ = device;
  rebuild();
}

bool OverviewTab::showsServer() const {
  // The server row shows only when the snapshot lists more than one server; no snapshot counts as
  // no.
  return model_.snapshot() && model_.snapshot()->servers.size() > 1;
}

void OverviewTab::rebuild() {
  // Painting is paused while sections are swapped, so a half-built column is never drawn.
  setUpdatesEnabled(false);
  // The old sections go when control returns: a click in one of them may have led here.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* section = item->widget()) {
      section->hide();
      // Detaching removes the section from the tab at once; deleteLater frees it only after the
      // current event, which may be a click inside it.
      section->setParent(nullptr);
      section->deleteLater();
    }
    delete item;
  }
  column_->addWidget(statusSection());
  column_->addWidget(addressSection());
  column_->addWidget(servicesSection());
  column_->addWidget(detailsSection());
  column_->addStretch(1);
  setUpdatesEnabled(true);
}

QWidget* OverviewTab::statusSection() {
  auto* section = new FormSection;
  // The online colour is used only for online devices; every other state, this computer included
  // when offline, uses the secondary colour.
  const QColor color = device_.online ? colors::online(palette()) : style::secondary(palette());
  section->addRow(QStringLiteral("Status"), coloredLabel(deviceStateText(device_), color));
  // Only online devices other than this computer get a connection row.
  if (device_.online && !device_.is_self) section->addRow(QStringLiteral("Verbindung"), connectionLine());
  return section;
}

QWidget* OverviewTab::connectionLine() {
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);

  // A ping result comes first. Without one, the row falls back to the current address, then the
  // relay, then a dash.
  const auto result = model_.pingResults().find(device_.key);
  const QFont font = style::font(style::TextStyle::Body);
  if (result != model_.pingResults().end()) {
    const bn::PingResult& ping = result->second;
    QWidget* state = nullptr;
    if (!ping.ok) {
      state = new SymbolLabel("xmark.octagon", QStringLiteral("Keine Antwort"),
                              style::named(style::Named::Red, palette()), font, line);
    } else if (ping.path == "direct") {
      state = new SymbolLabel("bolt.fill", QStringLiteral("Direkt"), style::named(style::Named::Green, palette()),
                              font, line);
    } else {
      state = new SymbolLabel("arrow.triangle.branch", QStringLiteral("Über Relay"),
                              style::named(style::Named::Orange, palette()), font, line);
    }
    // The raw ping output becomes a tooltip only for a successful ping.
    if (ping.ok) state->setToolTip(style::plainToolTip(qs(ping.raw)));
    row->addWidget(state);
    if (ping.ok && ping.latency_ms) {
      // %.0f rounds to whole milliseconds; for example, 12.6 shows as 13 ms.
      row->addWidget(coloredLabel(QString::asprintf("%.0f ms", *ping.latency_ms), style::secondary(palette()), line));
    }
  } else if (device_.cur_addr && !device_.cur_addr->empty()) {
    QLabel* direct = style::plainLabel(QStringLiteral("Direkt"), line);
    direct->setToolTip(style::plainToolTip(qs(*device_.cur_addr)));
    row->addWidget(direct);
  } else if (device_.relay && !device_.relay->empty()) {
    row->addWidget(style::plainLabel(QStringLiteral("Relay (DERP ") + qs(*device_.relay) + QStringLiteral(")"), line));
  } else {
    row->addWidget(style::plainLabel(QStringLiteral("–"), line));
  }

  auto* ping = new QPushButton(QStringLiteral("Ping"), line);
  ping->setObjectName(QStringLiteral("pingButton"));
  ping->setToolTip(QStringLiteral("tailscale ping: zeigt, ob die Verbindung direkt oder über ein Relay läuft"));
  ping->setFont(style::font(style::TextStyle::Caption));
  // The width is the text advance plus 24 pixels of padding, fixed so the button keeps its width
  // when the spinner replaces the text.
  ping->setFixedWidth(QFontMetrics(ping->font()).horizontalAdvance(QStringLiteral("Ping")) + 24);
  if (model_.pinging().count(device_.key)) {
    // While the ping runs a spinner stands in for the label; the button stays usable.
    ping->setFixedSize(ping->sizeHint());
    ping->setText(QString());
    auto* inside = new QHBoxLayout(ping);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(12, ping);
    spinner->setObjectName(QStringLiteral("pingSpinner"));
    inside->addWidget(spinner, 0, Qt::AlignCenter);
  }
  // device_ is read at click time, through this.
  connect(ping, &QPushButton::clicked, this, [this] { model_.ping(device_); });
  row->addWidget(ping);
  return line;
}

QWidget* OverviewTab::addressSection() {
  auto* section = new FormSection(QStringLiteral("Adresse"));
  // IPv4 is always added, even when the device has none, with the value passed as an optional.
  CopyRow::add(*section, model_, QStringLiteral("IPv4"), optionalText(device_.ipv4), true);
  if (!device_.dns_name.empty()) {
    CopyRow::add(*section, model_, QStringLiteral("DNS-Name"), qs(device_.dns_name), false);
  }
  return section;
}

QWidget* OverviewTab::servicesSection() {
  auto* section = new FormSection(QStringLiteral("Dienste"));
  auto* probe = new QToolButton(section);
  probe->setObjectName(QStringLiteral("probeButton"));
  probe->setText(QStringLiteral("Prüfen"));
  probe->setToolTip(QStringLiteral("Ports jetzt erneut prüfen"));
  probe->setAutoRaise(true);
  probe->setCursor(Qt::PointingHandCursor);
  QPalette link = probe->palette();
  link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
  probe->setPalette(link);
  probe->setFont(style::font(style::TextStyle::Caption));
  // Probing is offered only for online devices.
  probe->setEnabled(device_.online);
  connect(probe, &QToolButton::clicked, this, [this] { model_.probe(device_); });
  // The header row exists because this section has a non-empty header.
  section->headerRow()->addWidget(probe);

  // Three cases: never probed, probed with open ports shown as badges, or probed with none open.
  if (!device_.probed_at) {
    section->addWideRow(coloredLabel(device_.online ? QStringLiteral("Noch nicht geprüft")
                                                    : QStringLiteral("Gerät ist offline"),
                                     style::secondary(palette())));
  } else if (!device_.open_ports.empty()) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("portChips"));
    // Giving chips as the parent makes the FlowRow its layout, so the badges wrap to the card's
    // width.
    auto* flow = new FlowRow(6, chips);
    for (const bn::PortStatus& port : device_.open_ports) flow->addWidget(new PortBadge(port, chips));
    section->addWideRow(chips);
  } else {
    section->addWideRow(coloredLabel(QStringLiteral("Keiner der geprüften Ports ist offen"),
                                     style::secondary(palette())));
  }
  return section;
}

QWidget* OverviewTab::detailsSection() {
  auto* section = new FormSection;
  auto* toggle = new QToolButton;
  toggle->setObjectName(QStringLiteral("detailsToggle"));
  toggle->setText(QStringLiteral("Weitere Details"));
  toggle->setAutoRaise(true);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The stored choice sets both the arrow and the first visibility of the detail rows.
  const bool open = defaults::boolValue(defaults::kInspectorShowDetails);
  toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  section->addWideRow(toggle);

  std::vector<QWidget*> rows;
  // Each added row is collected so the toggle can show or hide them all together.
  const auto add = [&](const QString& label, const QString& value, bool mono = false) {
    QLabel* text = style::plainLabel(value);
    if (mono) text->setFont(style::monospace());
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows.push_back(section->addRow(label, text));
  };
  if (device_.ipv6) rows.push_back(section->addRow(QStringLiteral("IPv6"), new CopyRow(model_, QStringLiteral("IPv6"), qs(*device_.ipv6), true)));
  add(QStringLiteral("System"), qs(osLabel(device_)));
  // The hostname is listed only when it differs from the given name shown elsewhere.
  if (!device_.hostname.empty() && device_.hostname != device_.given_name) add(QStringLiteral("Hostname"), qs(device_.hostname));
  // Tags take precedence: the user is shown only for untagged devices.
  if (!device_.tags.empty()) {
    add(QStringLiteral("Tags"), joined(device_.tags));
  } else if (!device_.user.empty()) {
    add(QStringLiteral("Benutzer"), qs(device_.user));
  }
  if (device_.cur_addr && !device_.cur_addr->empty()) add(QStringLiteral("Endpunkt"), qs(*device_.cur_addr), true);
  // Traffic is shown only when some bytes were counted in either direction.
  if (device_.rx_bytes + device_.tx_bytes > 0) {
    add(QStringLiteral("Traffic"),
        QStringLiteral("↓ ") + fmt::bytes(device_.rx_bytes) + QStringLiteral("  ↑ ") + fmt::bytes(device_.tx_bytes));
  }
  if (device_.created) add(QStringLiteral("Hinzugefügt"), fmt::dateTime(*device_.created));
  add(QStringLiteral("Schlüssel"), keyExpiryText(device_));
  if (device_.register_method) add(QStringLiteral("Registriert über"), qs(*device_.register_method));
  if (!device_.approved_routes.empty()) add(QStringLiteral("Routen"), joined(device_.approved_routes));
  // Uses the same more-than-one-server test as the snapshot handler, so a flip triggers the
  // rebuild that adds or drops this row.
  if (showsServer()) add(QStringLiteral("Server"), qs(model_.serverName(device_.server_id)));

  for (QWidget* row : rows) row->setVisible(open);
  // The handler flips the stored value instead of the captured open, so repeated clicks stay in
  // step with the defaults. The section is the receiver, so the connection ends together with the
  // rows it captured.
  connect(toggle, &QToolButton::clicked, section, [toggle, rows] {
    const bool expanded = !defaults::boolValue(defaults::kInspectorShowDetails);
    defaults::rememberBool(defaults::kInspectorShowDetails, expanded);
    toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    for (QWidget* row : rows) row->setVisible(expanded);
  });
  return section;
}

QString keyExpiryText(const bn::Device& device) {
  // Without an expiry, the key is shown as never expiring; otherwise the text says whether the
  // date is past or still ahead.
  if (!device.expiry) return QStringLiteral("läuft nicht ab");
  return (device.expired ? QStringLiteral("abgelaufen ") : QStringLiteral("läuft ab ")) + fmt::dateTime(*device.expiry);
}

} // namespace tdw::app
