// The status dot, the system icon, the service badges and the logo.

#include <gtest/gtest.h>

#include "kit/device_icon.h"
#include "kit/logo_mark.h"
#include "kit/service_badges.h"
#include "kit/status_dot.h"
#include "model/colors.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::makeDevice;

// Builds an open port with the given number and service and no fourth value, which keeps the badge
// cases short.
bn::PortStatus port(std::uint16_t number, const std::string& service) {
  return bn::PortStatus{number, service, true, std::nullopt};
}

// Expired decides the fill colour and the tooltip, while the glow depends on online alone. Case
// four is online and expired: expired colour and text, but still glowing.
TEST(StatusDot, ExpiredWinsOverOnlineAndTheGlowFollowsOnlineAlone) {
  struct Case {
    bool online;
    bool expired;
    QColor fill;
    bool glow;
    const char* help;
  };
  // One default palette supplies both the expected colours and the one StatusDot is asked about,
  // so the comparison does not depend on the theme.
  const QPalette palette;
  const Case cases[] = {
      {true, false, colors::online(palette), true, "Online"},
      {false, false, colors::offline(palette), false, "Offline"},
      {false, true, colors::expired(palette), false, "Schlüssel abgelaufen"},
      {true, true, colors::expired(palette), true, "Schlüssel abgelaufen"},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box", c.online);
    d.expired = c.expired;
    StatusDot dot(d, 8);
    EXPECT_EQ(StatusDot::fillColor(d, palette), c.fill) << c.help;
    EXPECT_EQ(StatusDot::glows(d), c.glow) << c.help;
    EXPECT_EQ(dot.toolTip(), QString::fromUtf8(c.help));
  }
}

TEST(StatusDot, TakesTheCallersSizePlusRoomForTheGlow) {
  StatusDot dot(makeDevice("hs/1", "box"), 10);
  // The widget adds kGlow on each side. For a size of 10 it is 10 + 2·kGlow wide and high.
  EXPECT_EQ(dot.size(), QSize(10 + 2 * StatusDot::kGlow, 10 + 2 * StatusDot::kGlow));
}

TEST(DeviceIcon, ShowsTheSystemsSymbolAndNamesItInTheTooltip) {
  struct Case {
    const char* os;
    const char* symbol;
    const char* label;
  };
  // An empty OS shows "–" with the question-mark symbol. "MacOS" is shown as "macOS". An unknown
  // "plan9" keeps its own name but gets the question-mark symbol.
  const Case cases[] = {
      {"", "questionmark.square.dashed", "–"},
      {"MacOS", "laptopcomputer", "macOS"},
      {"OpenBSD", "server.rack", "OpenBSD"},
      {"plan9", "questionmark.square.dashed", "plan9"},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box");
    d.os = c.os;
    DeviceIcon icon(d, 16);
    EXPECT_EQ(icon.symbol(), c.symbol) << c.os;
    EXPECT_TRUE(icon.toolTip().contains(QString::fromUtf8(c.label))) << c.os;
    // The icon's size is 20×16 for a size of 16, whatever the OS.
    EXPECT_EQ(icon.size(), QSize(20, 16));
  }
}

TEST(ServiceBadges, OneBadgePerServiceInTheFixedOrderThenFirstSeen) {
  struct Case {
    std::vector<bn::PortStatus> ports;
    std::vector<std::string> labels;
  };
  // Case one: HTTPS and port-80 HTTP both fold into a single WEB, placed after SSH. Case two: http
  // on 8080 stays HTTP, and VNC comes before WEB. Case three: services outside the fixed order
  // follow in first-seen order, ZETA before ALPHA, not alphabetically.
  const Case cases[] = {
      {{port(443, "HTTPS"), port(22, "SSH"), port(445, "Samba"), port(80, "HTTP")}, {"SSH", "WEB", "SAMBA"}},
      {{port(8080, "http"), port(9090, "Cockpit"), port(5900, "VNC")}, {"VNC", "WEB", "HTTP"}},
      {{port(3389, "RDP"), port(1, "Zeta"), port(2, "alpha"), port(22, "SSH")}, {"SSH", "RDP", "ZETA", "ALPHA"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box");
    d.open_ports = c.ports;
    EXPECT_EQ(serviceBadgeLabels(d), c.labels);
  }
  const QPalette palette;
  // HTTP and SAMBA share one colour, while WEB has its own.
  EXPECT_EQ(serviceBadgeColor("HTTP", palette), serviceBadgeColor("SAMBA", palette)); // gray
  EXPECT_NE(serviceBadgeColor("WEB", palette), serviceBadgeColor("HTTP", palette));
}

TEST(ServiceBadges, WithoutOpenPortsTakesNoRoomInItsRow) {
  QWidget row;
  bn::Device d = makeDevice("hs/1", "box");
  auto* badges = new ServiceBadges(d, true, &row);
  row.show();
  // With no open ports the badges are hidden and ask for 0×0, so the row keeps no gap. setDevice
  // with a port shows them again.
  EXPECT_FALSE(badges->isVisible());
  EXPECT_EQ(badges->sizeHint(), QSize(0, 0));

  d.open_ports = {port(22, "SSH")};
  badges->setDevice(d);
  EXPECT_TRUE(badges->isVisible());
  EXPECT_GT(badges->sizeHint().width(), 0);
}

TEST(ServiceBadges, TheCompactFormIsSmallerInTheSameOrder) {
  bn::Device d = makeDevice("hs/1", "box");
  d.open_ports = {port(22, "SSH"), port(80, "HTTP")};
  ServiceBadges normal(d, false);
  ServiceBadges compact(d, true);
  EXPECT_EQ(normal.labels(), compact.labels());
  // Compact changes only the size, never which labels appear or their order.
  EXPECT_LT(compact.sizeHint().width(), normal.sizeHint().width());
}

TEST(LogoMark, DrawsTheApplicationIconInTheGivenSquare) {
  LogoMark logo(96);
  // The widget is a square of the size given.
  EXPECT_EQ(logo.size(), QSize(96, 96));
  EXPECT_FALSE(LogoMark::applicationIcon().isNull());
}

} // namespace
} // namespace tdw::app
