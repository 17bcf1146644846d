// The overview tab: state, reachability with ping, addresses, services
// and the further details.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include "device/copy_row.h"
#include "kit/elided_label.h"
#include "device/overview_tab.h"
#include "device/symbol_label.h"
#include "model/user_defaults.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::makeDevice;
using testing::makeSnapshot;

// Every plain text the tab shows, in order.
QStringList shownTexts(const QWidget& tab) {
  // ElidedLabel texts are read through fullText so elision cannot break a text match; hidden and
  // empty labels are skipped.
  QStringList texts;
  for (QLabel* label : tab.findChildren<QLabel*>()) {
    if (!label->isHidden() && !label->text().isEmpty()) {
      auto* elided = qobject_cast<ElidedLabel*>(label);
      texts << (elided ? elided->fullText() : label->text());
    }
  }
  return texts;
}

// The texts of the form row labelled `label`: the label, then its values.
QStringList row(const QWidget& tab, const QString& label) {
  for (QLabel* title : tab.findChildren<QLabel*>()) {
    // Skips a matching title that is hidden or sits in a hidden row, so collapsed details count as
    // absent.
    if (title->text() != label || title->isHidden() || title->parentWidget()->isHidden()) continue;
    QStringList texts;
    // Every other non-empty label under the title's parent counts as one of the row's values.
    for (QLabel* part : title->parentWidget()->findChildren<QLabel*>()) {
      if (part == title || part->text().isEmpty()) continue;
      auto* elided = qobject_cast<ElidedLabel*>(part);
      texts << (elided ? elided->fullText() : part->text());
    }
    return texts;
  }
  // A marker list lets a test compare absence the same way as values.
  return {QStringLiteral("<no row>")};
}

class Overview : public testing::ModelTest {
 protected:
  // Cleared so the remembered details toggle starts from its default.
  Overview() { QSettings().clear(); }
};

TEST_F(Overview, StatusAndConnectionRows) {
  bn::Device self = makeDevice("hs/1", "me", true);
  self.is_self = true;
  OverviewTab mine(model(), self);
  // The own computer shows "Dieser Computer" and gets no connection row.
  EXPECT_EQ(row(mine, "Status"), QStringList{"Dieser Computer"});
  EXPECT_EQ(row(mine, "Verbindung"), QStringList{"<no row>"});

  bn::Device direct = makeDevice("hs/2", "box", true);
  // With no ping yet, a current address gives "Direkt", a relay name gives the relay, and neither
  // gives a dash.
  direct.cur_addr = "192.0.2.7:41641";
  OverviewTab never_pinged(model(), direct);
  EXPECT_EQ(row(never_pinged, "Verbindung"), QStringList{"Direkt"});

  bn::Device relayed = makeDevice("hs/3", "far", true);
  relayed.relay = "fra";
  OverviewTab via_relay(model(), relayed);
  EXPECT_EQ(row(via_relay, "Verbindung"), QStringList{"Relay (DERP fra)"});

  OverviewTab unknown(model(), makeDevice("hs/4", "quiet", true));
  EXPECT_EQ(row(unknown, "Verbindung"), QStringList{"–"});

  bn::Device offline = makeDevice("hs/5", "off", false);
  // Offline with any last-seen time gives a "Zuletzt …" status.
  offline.last_seen = 1;
  OverviewTab gone(model(), offline);
  EXPECT_TRUE(row(gone, "Status").first().startsWith("Zuletzt "));
}

TEST_F(Overview, PingResultsShowPathLatencyOrNoAnswer) {
  bn::Device d = makeDevice("hs/1", "box", true);
  OverviewTab tab(model(), d);
  tab.findChild<QPushButton*>("pingButton")->click();
  EXPECT_NE(tab.findChild<QWidget*>("pingSpinner"), nullptr);
  // While a ping is out, a spinner shows and the button stays enabled.
  EXPECT_TRUE(tab.findChild<QPushButton*>("pingButton")->isEnabled());

  // A latency of 23.6 ms is rounded to "24 ms", and the raw answer text goes into the state
  // label's tooltip.
  core().pings.take().succeed(bn::PingResult{true, "derp", std::nullopt, 23.6, "pong via DERP(fra)"});
  testing::drainEvents();
  EXPECT_EQ(tab.findChild<QWidget*>("pingSpinner"), nullptr);
  EXPECT_EQ(row(tab, "Verbindung"), (QStringList{"Über Relay", "24 ms"}));
  auto* state = tab.findChild<SymbolLabel*>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->toolTip().contains("pong via DERP(fra)"));

  tab.findChild<QPushButton*>("pingButton")->click();
  // A direct path with no latency shows only "Direkt".
  core().pings.take().succeed(bn::PingResult{true, "direct", "192.0.2.7:41641", std::nullopt, "pong"});
  testing::drainEvents();
  EXPECT_EQ(row(tab, "Verbindung"), QStringList{"Direkt"});

  tab.findChild<QPushButton*>("pingButton")->click();
  // An unsuccessful ping shows "Keine Antwort" whatever its text.
  core().pings.take().succeed(bn::PingResult{false, "", std::nullopt, std::nullopt, "timeout"});
  testing::drainEvents();
  EXPECT_EQ(row(tab, "Verbindung"), QStringList{"Keine Antwort"});
}

TEST_F(Overview, AddressRowsCopyTheirValue) {
  bn::Device d = makeDevice("hs/1", "box", true);
  d.ipv4 = "100.64.0.7";
  OverviewTab tab(model(), d);
  auto rows = tab.findChildren<CopyRow*>();
  ASSERT_EQ(rows.size(), 2); // IPv4 and DNS name
  ASSERT_NE(rows[0]->copyButton(), nullptr);
  EXPECT_EQ(rows[0]->copyButton()->toolTip(), "IPv4 kopieren");
  // Copying puts the value on the clipboard and reports it in a toast.
  rows[0]->copyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "100.64.0.7");
  EXPECT_EQ(model().toast()->message, "IPv4 kopiert");

  d.ipv4.reset();
  d.dns_name.clear();
  // With no IPv4 and an empty DNS name, a single row remains, showing a dash and no copy button.
  OverviewTab bare(model(), d);
  rows = bare.findChildren<CopyRow*>();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->valueLabel()->fullText(), "–");
  EXPECT_EQ(rows[0]->copyButton(), nullptr);
}

TEST_F(Overview, ServicesBeforeAndAfterAProbe) {
  struct Case {
    const char* what;
    bool online;
    bool probed;
    std::vector<bn::PortStatus> ports;
    const char* shown; // "" when chips are shown
  };
  const Case cases[] = {
      {"online, never probed", true, false, {}, "Noch nicht geprüft"},
      {"offline, never probed", false, false, {}, "Gerät ist offline"},
      {"probed, nothing open", true, true, {}, "Keiner der geprüften Ports ist offen"},
      {"probed, ports open", true, true, {{22, "SSH", true, 3}, {80, "HTTP", true, std::nullopt}}, ""},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box", c.online);
    // A probe time marks the device as probed; without one, the hint depends on whether it is
    // online.
    if (c.probed) d.probed_at = 1'800'000'000;
    d.open_ports = c.ports;
    OverviewTab tab(model(), d);
    auto* probe = tab.findChild<QToolButton*>("probeButton");
    // In these cases, the probe button is enabled exactly when the device is online.
    EXPECT_EQ(probe->isEnabled(), c.online) << c.what;
    QWidget* chips = tab.findChild<QWidget*>("portChips");
    if (*c.shown) {
      EXPECT_TRUE(shownTexts(tab).contains(QString::fromUtf8(c.shown))) << c.what;
      EXPECT_EQ(chips, nullptr) << c.what;
    } else {
      ASSERT_NE(chips, nullptr) << c.what;
      // Only direct children, so widgets inside a badge are not counted as badges.
      const auto badges = chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_EQ(badges.size(), 2);
      // The tooltip names the service, port and latency; a port with no latency gets no tooltip.
      EXPECT_TRUE(badges[0]->toolTip().contains("SSH auf Port 22, 3 ms"));
      EXPECT_TRUE(badges[1]->toolTip().isEmpty());
    }
  }
  bn::Device online = makeDevice("hs/1", "box", true);
  OverviewTab tab(model(), online);
  tab.findChild<QToolButton*>("probeButton")->click();
  // A click hands one probe to the core.
  EXPECT_EQ(core().device_probes.size(), 1u);
}

TEST_F(Overview, FurtherDetailsListOnlyWhatApplies) {
  // Remembered as open so the detail rows are present.
  defaults::rememberBool(defaults::kInspectorShowDetails, true);
  bn::Device d = makeDevice("hs/1", "box", true);
  d.hostname = "box";
  d.tags = {"tag:web", "tag:db"};
  d.user = "alice";
  d.expiry = 1'900'000'000;
  // Zero traffic, no second server, no IPv6 and a hostname equal to the name each leave their row
  // out; with tags present the user row is left out too.
  d.rx_bytes = 0;
  d.tx_bytes = 0;
  d.register_method = "";
  model().setSnapshot(makeSnapshot({d}));
  OverviewTab tab(model(), d);
  EXPECT_EQ(row(tab, "Tags"), QStringList{"tag:web, tag:db"});
  EXPECT_EQ(row(tab, "Benutzer"), QStringList{"<no row>"});
  EXPECT_EQ(row(tab, "Hostname"), QStringList{"<no row>"});
  EXPECT_EQ(row(tab, "Traffic"), QStringList{"<no row>"});
  EXPECT_EQ(row(tab, "Server"), QStringList{"<no row>"});
  EXPECT_EQ(row(tab, "IPv6"), QStringList{"<no row>"});
  EXPECT_EQ(row(tab, "Registriert über"), QStringList{}); // present, also when empty
  EXPECT_TRUE(row(tab, "Schlüssel").first().startsWith("läuft ab "));

  d.tags.clear();
  d.rx_bytes = 1536;
  d.tx_bytes = 10;
  d.hostname = "box-host";
  d.expiry.reset();
  d.ipv6 = "fd7a::1";
  bn::Snapshot two = makeSnapshot({d});
  two.servers = {testing::makeServerState("hs", "Heimnetz"), testing::makeServerState("local", "Lokal")};
  model().setSnapshot(two);
  OverviewTab other(model(), d);
  EXPECT_EQ(row(other, "Benutzer"), QStringList{"alice"});
  EXPECT_EQ(row(other, "Hostname"), QStringList{"box-host"});
  // 1536 bytes is 1536 / 1024 = 1.5 KB, written with a decimal comma; 10 stays in bytes.
  EXPECT_EQ(row(other, "Traffic"), QStringList{"↓ 1,5 KB  ↑ 10 Byte"});
  EXPECT_EQ(row(other, "Schlüssel"), QStringList{"läuft nicht ab"});
  // With two servers in the snapshot, the device's server is named by its display name.
  EXPECT_EQ(row(other, "Server"), QStringList{"Heimnetz"});
  EXPECT_EQ(row(other, "IPv6"), QStringList{"fd7a::1"});
}

TEST_F(Overview, DetailsStayCollapsedUntilOpenedAndRememberIt) {
  bn::Device d = makeDevice("hs/1", "box", true);
  OverviewTab tab(model(), d);
  EXPECT_EQ(row(tab, "System"), QStringList{"<no row>"}); // hidden while collapsed
  // Opening the details shows the rows and stores the choice for later views.
  tab.findChild<QToolButton*>("detailsToggle")->click();
  EXPECT_EQ(row(tab, "System"), QStringList{"Linux"});
  EXPECT_TRUE(defaults::boolValue(defaults::kInspectorShowDetails));
}

} // namespace
} // namespace tdw::app
