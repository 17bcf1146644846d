// The inspector's connect buttons: highlight, opacity, help and enabling.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "device/connect_buttons.h"
#include "kit/row_icon_button.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using bn::ConnectKind;
using testing::makeDevice;

// This order is the order of Case::looks below.
constexpr std::array<ConnectKind, 5> kAll = {ConnectKind::Ssh, ConnectKind::Vnc, ConnectKind::Rdp,
                                             ConnectKind::Web, ConnectKind::Sftp};

// Help suffix for a kind whose port the probe did not find open; it is appended to the kind's
// name.
const QString kClosed = QStringLiteral(": Port scheint geschlossen – trotzdem versuchen");

// Builds a device with one open port per service name, numbered from 1. The look goes by service
// name, not by port number. probed sets a nonzero probed_at, and web_link adds one untitled link.
bn::Device device(bool online, bool probed, std::vector<std::string> services, bool web_link = false) {
  bn::Device d = makeDevice("hs/1", "box", online);
  if (probed) d.probed_at = 1'800'000'000;
  std::uint16_t number = 1;
  for (const auto& service : services) d.open_ports.push_back({number++, service, true, std::nullopt});
  if (web_link) d.meta.web_links = {{"", "http://{host}"}};
  return d;
}

// Offline, every kind except Web is disabled and dimmed to 0.45, and all show the offline help.
// Online and probed, a found service is highlighted at full opacity, while a missing one stays
// enabled at 0.45 with the closed-port help. Never probed, every kind is plain at full opacity.
// SFTP goes with an open SSH port. A web link highlights Web even with no HTTP port open, and an
// offline device does not highlight Web despite HTTP.
TEST(ConnectButtonLookTable, FollowsOnlineProbeAndService) {
  struct Case {
    const char* what;
    bn::Device device;
    // Per kind in the order SSH, VNC, RDP, Web, SFTP.
    std::array<ConnectButtonLook, 5> looks;
  };
  const auto look = [](bool enabled, bool highlighted, double opacity, QString help) {
    return ConnectButtonLook{enabled, highlighted, opacity, std::move(help)};
  };
  const Case cases[] = {
      {"online, probed, only HTTPS open",
       device(true, true, {"HTTPS"}),
       {look(true, false, 0.45, "SSH" + kClosed), look(true, false, 0.45, "VNC" + kClosed),
        look(true, false, 0.45, "RDP" + kClosed), look(true, true, 1.0, "Web verbinden"),
        look(true, false, 0.45, "SFTP" + kClosed)}},
      {"online, probed, SSH open, a web link",
       device(true, true, {"SSH"}, true),
       {look(true, true, 1.0, "SSH verbinden"), look(true, false, 0.45, "VNC" + kClosed),
        look(true, false, 0.45, "RDP" + kClosed), look(true, true, 1.0, "Web verbinden"),
        look(true, true, 1.0, "SFTP verbinden")}},
      {"online, never probed",
       device(true, false, {}),
       {look(true, false, 1.0, "SSH verbinden"), look(true, false, 1.0, "VNC verbinden"),
        look(true, false, 1.0, "RDP verbinden"), look(true, false, 1.0, "Web verbinden"),
        look(true, false, 1.0, "SFTP verbinden")}},
      {"offline, probed with open ports",
       device(false, true, {"SSH", "HTTP"}),
       {look(false, false, 0.45, "Gerät ist offline"), look(false, false, 0.45, "Gerät ist offline"),
        look(false, false, 0.45, "Gerät ist offline"), look(true, false, 1.0, "Gerät ist offline"),
        look(false, false, 0.45, "Gerät ist offline")}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < kAll.size(); ++i) {
      EXPECT_EQ(connectButtonLook(c.device, kAll[i]), c.looks[i]) << c.what << ", kind " << i;
    }
  }
}

class ConnectButtonsTest : public testing::ModelTest {};

// drawnOpacity multiplies the look's 0.45 by a further 0.4 for a disabled button, giving 0.18.
// Clicking the disabled SSH button connects nothing; only the Web click reaches the core.
TEST_F(ConnectButtonsTest, OfflineButtonsAreDimmedTwiceAndTheWebButtonStillWorks) {
  ConnectButtons row(model(), device(false, false, {}), {kAll.begin(), kAll.end()});
  row.show();
  ConnectButton* ssh = row.button(ConnectKind::Ssh);
  EXPECT_FALSE(ssh->isEnabled());
  EXPECT_DOUBLE_EQ(ssh->drawnOpacity(), 0.45 * 0.4);
  EXPECT_EQ(ssh->toolTip(), "Gerät ist offline");

  QTest::mouseClick(ssh, Qt::LeftButton);
  QTest::mouseClick(row.button(ConnectKind::Web), Qt::LeftButton);
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "web", "no-options"}));
}

// setDevice both restyles the buttons and retargets them: the RDP click connects the new key,
// hs/2.
TEST_F(ConnectButtonsTest, ANewDeviceValueChangesTheLookAndTheTarget) {
  ConnectButtons row(model(), device(false, false, {}), {kAll.begin(), kAll.end()});
  row.show();
  bn::Device now_online = device(true, true, {"VNC"});
  now_online.key = "hs/2";
  row.setDevice(now_online);
  EXPECT_TRUE(row.button(ConnectKind::Vnc)->look().highlighted);
  QTest::mouseClick(row.button(ConnectKind::Rdp), Qt::LeftButton);
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/2", "rdp", "no-options"}));
}

// The background alpha is 0.06 at rest and 0.14 while the button is held. Releasing restores it.
TEST_F(ConnectButtonsTest, PressingDarkensTheBackground) {
  ConnectButtons row(model(), device(true, false, {}), {ConnectKind::Ssh});
  row.show();
  ConnectButton* ssh = row.button(ConnectKind::Ssh);
  EXPECT_DOUBLE_EQ(ssh->backgroundAlpha(), 0.06);
  QTest::mousePress(ssh, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(ssh->backgroundAlpha(), 0.14);
  QTest::mouseRelease(ssh, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(ssh->backgroundAlpha(), 0.06);
}

// With no core, a click connects nothing and raises no toast.
TEST(ConnectButtonsWithoutCore, DoNothing) {
  auto model = AppModel::create(AppModel::Parts{nullptr, "kaputt", nullptr, nullptr});
  ConnectButtons row(*model, device(true, true, {"SSH"}), {ConnectKind::Ssh});
  row.show();
  QTest::mouseClick(row.button(ConnectKind::Ssh), Qt::LeftButton);
  EXPECT_FALSE(model->toast());
}

// The help text is HTML-escaped, so the markup shows as typed rather than rendering bold. The
// button has a fixed size of 24 by 20.
TEST(RowIconButtonTest, RunsItsActionAndShowsItsHelpLiterally) {
  int taps = 0;
  RowIconButton button("terminal", "<b>SSH</b>", Qt::green, [&taps] { ++taps; });
  button.show();
  EXPECT_EQ(button.size(), QSize(24, 20));
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(button.toolTip().contains("&lt;b&gt;SSH&lt;/b&gt;"));
}

} // namespace
} // namespace tdw::app
