// The connection pane over a fake core: the reading rule of the probed
// ports and when they are stored, the rows that follow the terminal and
// VNC choices, the application chooser, the quality picker and failed
// saves while typing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "settings/connection_settings.h"
#include "settings/probe_ports.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

using Ports = std::vector<std::uint16_t>;

// Entries are split on commas and spaces, and empty entries are ignored. An entry that is not a
// whole number from 0 to 65535 is dropped on its own, so "22, 70000, 80" keeps 22 and 80. ";" and
// tab are not separators, so "22;80" is one bad entry. Duplicates keep their first position.
TEST(ProbePorts, ReadingTable) {
  const struct {
    const char* text;
    Ports ports;
  } cases[] = {
      {"22, 80, 80,, 443", {22, 80, 443}},
      {"443 22 443", {443, 22}},
      {"22,80", {22, 80}},
      {"  22  ,  80 ", {22, 80}},
      {"22;80", {}},
      {"22\t80", {}},
      {"22, 70000, 80", {22, 80}},
      {"65535, 65536", {65535}},
      {"+22", {22}},
      {"0", {0}},
      {"-0, -00", {0}},
      {"-5, 22", {22}},
      {"0080", {80}},
      {"+, -, 2a, ٢٢", {}},
      {"99999999999999999999999", {}},
      {"", {}},
      {" ,, ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe_ports::read(QString::fromUtf8(c.text)), c.ports) << c.text;
  }
  // Formatting joins with ", ", the same form the pane shows for the stored list.
  EXPECT_EQ(probe_ports::format({22, 80, 443}), QStringLiteral("22, 80, 443"));
  EXPECT_EQ(probe_ports::format({}), QString());
}

class ConnectionSettingsTest : public ModelTest {
 protected:
  void SetUp() override {
    // The fake core's list is set before the pane is built, so the field starts from "22, 80".
    core().settings_value.probe_ports = {22, 80};
    pane_ = std::make_unique<ConnectionSettings>(model());
  }
  void TearDown() override { pane_.reset(); }

  template <class T>
  T* find(const char* name) const {
    return pane_->findChild<T*>(QLatin1String(name));
  }
  // isVisibleTo checks against the pane, so a row reads as hidden or shown whether or not the pane
  // itself is on screen.
  bool shown(const char* name) const { return find<QWidget>(name)->isVisibleTo(pane_.get()); }
  // Each store goes through the fake core's save_settings, so its log count is the number of
  // saves.
  int saves() { return static_cast<int>(std::count(core().log.begin(), core().log.end(), "save_settings")); }
  // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
  // signal is emitted by hand to act like a user.
  void choose(const char* picker, int index) {
    QComboBox* box = find<QComboBox>(picker);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Selecting all first makes the typed keys replace the text, so each key sends an edit as typing
  // would.
  void type(QLineEdit& field, const QString& text) {
    field.selectAll();
    QTest::keyClicks(&field, text);
  }

  std::unique_ptr<ConnectionSettings> pane_;
};

TEST_F(ConnectionSettingsTest, PortsAreStoredOnReturnOrWhenThePaneLeaves) {
  pane_->show();
  QLineEdit* ports = find<QLineEdit>("probePorts");
  EXPECT_EQ(ports->text(), QStringLiteral("22, 80"));
  EXPECT_TRUE(ports->placeholderText().isEmpty());

  // The stored list with other separators stores nothing.
  type(*ports, QStringLiteral("22,80"));
  QTest::keyClick(ports, Qt::Key_Return);
  EXPECT_EQ(saves(), 0);

  // Typing alone stores nothing; Return does, and the text stays as typed.
  type(*ports, QStringLiteral("443 22 443"));
  EXPECT_EQ(saves(), 0);
  QTest::keyClick(ports, Qt::Key_Return);
  EXPECT_EQ(model().settings().probe_ports, (Ports{443, 22}));
  EXPECT_EQ(core().settings_value.probe_ports, (Ports{443, 22}));
  // The field keeps the typed text rather than reformatting it to "443, 22".
  EXPECT_EQ(ports->text(), QStringLiteral("443 22 443"));

  // Leaving the pane stores what was typed.
  type(*ports, QStringLiteral("5900, 3389"));
  // Hiding the pane stores the typed list without Return.
  pane_->hide();
  EXPECT_EQ(model().settings().probe_ports, (Ports{5900, 3389}));

  // A field without a single port stores nothing; coming back shows the stored list.
  pane_->show();
  EXPECT_EQ(ports->text(), QStringLiteral("5900, 3389"));
  // "22;80" reads to no ports, so leaving stores nothing. When the pane returns, the field is
  // rewritten from the stored list.
  type(*ports, QStringLiteral("22;80"));
  const int before = saves();
  pane_->hide();
  EXPECT_EQ(saves(), before);
  pane_->show();
  EXPECT_EQ(ports->text(), QStringLiteral("5900, 3389"));
}

TEST_F(ConnectionSettingsTest, TerminalChoiceShowsTheCommandField) {
  pane_->show();
  EXPECT_FALSE(shown("terminalCustomCommand"));
  QComboBox* terminal = find<QComboBox>("terminal");
  EXPECT_EQ(terminal->itemText(1), QStringLiteral("iTerm2 (nicht unter Linux)"));
  // Index 4 is the custom terminal, and choosing it reveals the command row.
  choose("terminal", 4);
  EXPECT_EQ(core().settings_value.terminal, bn::TerminalApp::Custom);
  EXPECT_TRUE(shown("terminalCustomCommand"));
  QLineEdit* command = find<QLineEdit>("terminalCustomCommand");
  EXPECT_EQ(command->placeholderText(), QStringLiteral("alacritty -e {script}"));
  EXPECT_EQ(model().settings().terminal_custom_command, "");
  // Each keystroke stores the field.
  type(*command, QStringLiteral("kitty {script}"));
  EXPECT_EQ(core().settings_value.terminal_custom_command, "kitty {script}");
}

TEST_F(ConnectionSettingsTest, VncRowsFollowTheOpenerAndKeepTheChosenApplication) {
  // The stub chooser answers at once with a path, so no dialog opens.
  pane_->setAppChooserForTest(
      [&](QWidget*, AppChosen chosen) { chosen(QStringLiteral("/usr/bin/remmina")); });
  pane_->show();
  EXPECT_TRUE(shown("vncQuality"));
  EXPECT_FALSE(shown("vncApp"));

  // Index 2 is the external application. It shows the application row and hides the quality and
  // scale rows.
  choose("vncHandler", 2);
  EXPECT_EQ(core().settings_value.vnc_handler, bn::VncHandler::App);
  EXPECT_TRUE(shown("vncApp"));
  EXPECT_FALSE(shown("vncQuality"));
  EXPECT_FALSE(shown("vncScaleToFit"));
  EXPECT_EQ(find<QLabel>("vncApp")->text(), QStringLiteral("Keine App gewählt"));
  find<QPushButton>("chooseVncApp")->click();
  EXPECT_EQ(core().settings_value.vnc_app_path, "/usr/bin/remmina");
  // The label shows only the file name of the stored path.
  EXPECT_EQ(find<QLabel>("vncApp")->text(), QStringLiteral("remmina"));

  // Index 1, the system VNC program, shows neither the application row nor the quality row.
  // Switching back to index 2 still shows the application chosen earlier.
  choose("vncHandler", 1);
  EXPECT_FALSE(shown("vncApp"));
  EXPECT_FALSE(shown("vncQuality"));
  EXPECT_EQ(find<QComboBox>("vncHandler")->itemText(1), QStringLiteral("VNC-Programm des Systems"));
  choose("vncHandler", 2);
  EXPECT_EQ(find<QLabel>("vncApp")->text(), QStringLiteral("remmina"));
}

TEST_F(ConnectionSettingsTest, CancelledChooserChangesNothing) {
  // This chooser never calls back, which is how a cancelled dialog looks to the pane.
  pane_->setAppChooserForTest([](QWidget*, AppChosen) {});
  choose("vncHandler", 2);
  const int before = saves();
  find<QPushButton>("chooseVncApp")->click();
  EXPECT_EQ(saves(), before);
}

TEST_F(ConnectionSettingsTest, QualityPickerShowsOnlyAKnownLevel) {
  bn::Settings odd = model().settings();
  // 5 is not one of the picker's levels.
  odd.vnc_quality = 5;
  model().setSettings(odd);
  QComboBox* quality = find<QComboBox>("vncQuality");
  // The picker shows no entry for an unknown level and does not write a value of its own over it.
  EXPECT_EQ(quality->currentIndex(), -1);
  EXPECT_EQ(model().settings().vnc_quality, 5);
  choose("vncQuality", 2);
  // Index 2, "Hoch", is stored as level 9.
  EXPECT_EQ(core().settings_value.vnc_quality, 9);
  EXPECT_EQ(quality->currentText(), QStringLiteral("Hoch"));
}

TEST_F(ConnectionSettingsTest, FailedSaveWhileTypingKeepsTheStoredValue) {
  bn::Settings stored = model().settings();
  stored.ssh_default_user = "root";
  model().setSettings(stored);
  // From here on every save_settings fails with this error.
  core().failures.emplace("save_settings", bn::CoreError(bn::ErrorKind::Config, "Datei schreibgeschützt"));
  QLineEdit* user = find<QLineEdit>("sshDefaultUser");
  EXPECT_EQ(user->text(), QStringLiteral("root"));
  QTest::keyClick(user, Qt::Key_X);
  // The failed save puts the stored "root" back, so the typed X is gone. The toast carries the
  // core's message.
  EXPECT_EQ(user->text(), QStringLiteral("root"));
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Datei schreibgeschützt");
  // A toggle goes back as well.
  QCheckBox* accept = find<QCheckBox>("sshAcceptNewHostKeys");
  const bool before = accept->isChecked();
  accept->click();
  // The checkbox is also reset to the stored state after the failed save.
  EXPECT_EQ(accept->isChecked(), before);
}

TEST_F(ConnectionSettingsTest, TailscalePathPlaceholderFollowsTheSnapshot) {
  QLineEdit* path = find<QLineEdit>("tailscalePath");
  // "automatisch" is shown until a snapshot reports the client path, which then becomes the
  // placeholder.
  EXPECT_EQ(path->placeholderText(), QStringLiteral("automatisch"));
  bn::Snapshot snapshot = makeSnapshot({});
  snapshot.local.cli_path = "/usr/bin/tailscale";
  model().setSnapshot(snapshot);
  EXPECT_EQ(path->placeholderText(), QStringLiteral("/usr/bin/tailscale"));
  type(*path, QStringLiteral("/opt/ts"));
  EXPECT_EQ(core().settings_value.tailscale_path, "/opt/ts");
}

TEST(ConnectionSettingsWithoutCore, NothingIsStored) {
  // The model is built without a core, so no change can be stored.
  auto model = AppModel::create(AppModel::Parts{nullptr, std::string("kaputt"), nullptr, nullptr});
  {
    ConnectionSettings pane(*model);
    pane.setAppChooserForTest([](QWidget*, AppChosen chosen) { chosen(QStringLiteral("/usr/bin/x")); });
    pane.show();
    const bn::Settings before = model->settings();
    auto* terminal = pane.findChild<QComboBox*>(QStringLiteral("terminal"));
    terminal->setCurrentIndex(2);
    emit terminal->activated(2);
    // The terminal choice snaps back to index 0. The port list leaves the settings unchanged, and
    // no toast is raised.
    EXPECT_EQ(terminal->currentIndex(), 0);
    QLineEdit* ports = pane.findChild<QLineEdit*>(QStringLiteral("probePorts"));
    ports->setText(QStringLiteral("1, 2"));
    emit ports->returnPressed();
    EXPECT_EQ(model->settings(), before);
    EXPECT_FALSE(model->toast());
  }
  // The pane is destroyed at the end of its block, before the model it was built on.
  model.reset();
}

} // namespace
} // namespace tdw::app::testing
