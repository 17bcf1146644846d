// The access tab: overrides edited in the draft, and the SSH actions.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "device/access_tab.h"
#include "device/meta_draft.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::makeDevice;

// Fixture adds a draft over default-constructed metadata; the tab writes into it, and each test
// reads back the result through draft_.value().
class Access : public testing::ModelTest {
 protected:
  MetaDraft draft_{bn::DeviceMeta{}};
};

// The picker holds six entries. Entry 0 names the global default in parentheses and stores an
// absent override, so picking it again after RDP clears the field rather than storing VNC. Index 3
// maps to RDP and index 5 to SFTP. Changing the settings through the model relabels entry 0 on the
// tab while it is open.
TEST_F(Access, DefaultActionFollowsTheGlobalSettingAndStoresAbsentForTheFirstEntry) {
  core().settings_value.default_action = bn::ConnectKind::Vnc;
  AccessTab tab(model(), makeDevice("hs/1", "box"), draft_);
  QComboBox* picker = tab.defaultActionPicker();
  EXPECT_EQ(picker->itemText(0), "Wie global (VNC)");
  EXPECT_EQ(picker->count(), 6);
  EXPECT_EQ(picker->itemText(5), "SFTP");

  // Emitting activated directly stands in for a user choice without opening the popup.
  emit picker->activated(3);
  EXPECT_EQ(draft_.value().default_action, bn::ConnectKind::Rdp);
  emit picker->activated(0);
  EXPECT_EQ(draft_.value().default_action, std::nullopt);

  bn::Settings changed = model().settings();
  changed.default_action = bn::ConnectKind::Web;
  model().setSettings(changed);
  EXPECT_EQ(picker->itemText(0), "Wie global (Web)");
}

// Each port field filters what is typed. For "22a" the letter is dropped, so the field reads and
// stores 22. A lone "0" leaves the field empty and stores absent. 70000 is above the largest port,
// 65535, and stores nothing. Each placeholder shows that kind's usual port.
TEST_F(Access, PortFieldsStoreWhatTheyReadAndShowItBack) {
  AccessTab tab(model(), makeDevice("hs/1", "box"), draft_);
  tab.show();
  QLineEdit* ssh = tab.portField(bn::ConnectKind::Ssh);
  EXPECT_EQ(ssh->placeholderText(), "22");
  EXPECT_EQ(tab.portField(bn::ConnectKind::Vnc)->placeholderText(), "5900");
  EXPECT_EQ(tab.portField(bn::ConnectKind::Rdp)->placeholderText(), "3389");

  QTest::keyClicks(ssh, "22a");
  EXPECT_EQ(draft_.value().ssh_port, 22);
  EXPECT_EQ(ssh->text(), "22");

  ssh->clear();
  QTest::keyClicks(ssh, "0");
  EXPECT_EQ(draft_.value().ssh_port, std::nullopt);
  EXPECT_EQ(ssh->text(), "");

  QLineEdit* rdp = tab.portField(bn::ConnectKind::Rdp);
  QTest::keyClicks(rdp, "70000");
  EXPECT_EQ(draft_.value().rdp_port, std::nullopt);
}

// The user name is not trimmed: a single space is stored as it stands. Only an empty field maps to
// absent, so Backspace after the space clears the override.
TEST_F(Access, SshUserStoresAbsentOnlyWhenEmpty) {
  AccessTab tab(model(), makeDevice("hs/1", "box"), draft_);
  tab.show();
  QLineEdit* user = tab.sshUserField();
  EXPECT_EQ(user->placeholderText(), "aus den Zugangsdaten");
  QTest::keyClicks(user, " ");
  EXPECT_EQ(draft_.value().ssh_user, std::optional<std::string>(" "));
  QTest::keyClick(user, Qt::Key_Backspace);
  EXPECT_EQ(draft_.value().ssh_user, std::nullopt);
}

// On construction every field is read from the draft it is given. The picker selects the SFTP
// entry, not the global entry 0.
TEST_F(Access, FieldsStartFromTheDraft) {
  bn::DeviceMeta meta;
  meta.ssh_user = "admin";
  meta.vnc_port = 5901;
  meta.default_action = bn::ConnectKind::Sftp;
  MetaDraft draft(meta);
  AccessTab tab(model(), makeDevice("hs/1", "box"), draft);
  EXPECT_EQ(tab.sshUserField()->text(), "admin");
  EXPECT_EQ(tab.portField(bn::ConnectKind::Vnc)->text(), "5901");
  EXPECT_EQ(tab.defaultActionPicker()->currentText(), "SFTP");
}

// The third argument of makeDevice is the online state, and the copy-key button follows it through
// setDevice. Copying the command puts the core's text on the clipboard and shows a toast. When the
// fake core fails "ssh_command", the clipboard keeps its earlier content and an error toast
// appears instead.
TEST_F(Access, SshKeyNeedsAnOnlineDeviceAndTheCommandIsCopied) {
  AccessTab tab(model(), makeDevice("hs/1", "box", false), draft_);
  EXPECT_FALSE(tab.copyKeyButton()->isEnabled());
  tab.setDevice(makeDevice("hs/1", "box", true));
  EXPECT_TRUE(tab.copyKeyButton()->isEnabled());
  tab.copyKeyButton()->click();
  EXPECT_EQ(core().ssh_key_copies.size(), 1u);

  tab.copyCommandButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "ssh root@100.64.0.1");
  EXPECT_EQ(model().toast()->message, "SSH-Befehl kopiert");

  // Seeding the clipboard lets the test tell that the failure left it untouched.
  QApplication::clipboard()->setText("vorher");
  core().failures.emplace("ssh_command", bn::CoreError(bn::ErrorKind::NotFound, "Nicht gefunden: Keine Adresse"));
  tab.copyCommandButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "vorher");
  EXPECT_TRUE(model().toast()->is_error);
}

} // namespace
} // namespace tdw::app
