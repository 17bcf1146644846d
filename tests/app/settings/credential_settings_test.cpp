// The credentials pane: against the real core in demo mode (in-memory
// keychain) adding, replacing, listing and deleting default credentials,
// the form's rules and the target reset when the server changes; over a
// fake core the failures and the pane without a core.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "settings/credential_settings.h"
#include "support/demo_model.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// The driver holds a pane pointer and finds widgets by object name. It must not be used while pane
// is null.
struct CredentialDriver {
  CredentialSettings* pane;

  template <class T>
  T* find(const char* name) const {
    return pane->findChild<T*>(QLatin1String(name));
  }
  QTableWidget* table() const { return find<QTableWidget>("credentials"); }
  // Each row as "scope | server | kind | user".
  QStringList rows() const {
    QStringList out;
    for (int r = 0; r < table()->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < 4; ++c) cells << table()->item(r, c)->text();
      out << cells.join(QStringLiteral(" | "));
    }
    return out;
  }
  QStringList entries(const char* picker) const {
    QStringList out;
    QComboBox* box = find<QComboBox>(picker);
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }
  void choose(const char* picker, const QString& text) const {
    QComboBox* box = find<QComboBox>(picker);
    const int index = box->findText(text);
    // ASSERT in this helper only ends the helper, so the calling test goes on after a missing
    // entry.
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // kind is a button id in the pane's first QButtonGroup, such as CredentialSettings::ServerScope.
  void scope(int kind) const { pane->findChild<QButtonGroup*>()->button(kind)->click(); }
  void fill(const QString& user, const QString& password) const {
    find<QLineEdit>("username")->setText(user);
    find<QLineEdit>("password")->setText(password);
  }
  QPushButton* add() const { return find<QPushButton>("add"); }
  bool targetShown() const { return find<QWidget>("target")->isVisibleTo(pane); }
};

// The demo model keeps credentials in an in-memory keychain, so adds and deletes really reach a
// core.
class CredentialSettingsDemo : public DemoModelTest {
 protected:
  void SetUp() override {
    DemoModelTest::SetUp();
    pane_ = std::make_unique<CredentialSettings>(model());
    pane_->show();
    drive_ = CredentialDriver{pane_.get()};
  }
  // The pane is built on the model, so it is destroyed before the base fixture tears the model
  // down.
  void TearDown() override {
    pane_.reset();
    DemoModelTest::TearDown();
  }
  std::unique_ptr<CredentialSettings> pane_;
  CredentialDriver drive_{nullptr};
};

TEST_F(CredentialSettingsDemo, AddsListsReplacesAndDeletes) {
  EXPECT_TRUE(drive_.rows().isEmpty());
  EXPECT_TRUE(drive_.find<QLabel>("emptyCredentials")->isVisibleTo(pane_.get()));
  // Servers are listed by display name, and the first is preselected.
  EXPECT_EQ(drive_.entries("server"), (QStringList{QStringLiteral("Kunden-Netz"), QStringLiteral("Labor")}));
  EXPECT_EQ(drive_.find<QComboBox>("server")->currentText(), QStringLiteral("Kunden-Netz"));
  // The target picker starts with the "Bitte wählen" placeholder, followed by the server's tags in
  // sorted order.
  EXPECT_EQ(drive_.entries("target"), (QStringList{QStringLiteral("Bitte wählen"), QStringLiteral("tag:iot"),
                                                   QStringLiteral("tag:kasse"), QStringLiteral("tag:router"),
                                                   QStringLiteral("tag:server")}));
  EXPECT_EQ(drive_.entries("kind"), (QStringList{QStringLiteral("SSH"), QStringLiteral("VNC"),
                                                 QStringLiteral("Remotedesktop"), QStringLiteral("Web")}));

  drive_.fill(QStringLiteral("kasse"), QStringLiteral("pw 1"));
  // Without a chosen tag the form is incomplete, so adding stays disabled.
  EXPECT_FALSE(drive_.add()->isEnabled()); // no tag chosen yet
  drive_.choose("target", QStringLiteral("tag:kasse"));
  drive_.choose("kind", QStringLiteral("VNC"));
  ASSERT_TRUE(drive_.add()->isEnabled());
  drive_.add()->click();
  EXPECT_EQ(drive_.rows(), QStringList{QStringLiteral("Tag tag:kasse | Kunden-Netz | VNC | kasse")});
  EXPECT_FALSE(drive_.find<QLabel>("emptyCredentials")->isVisibleTo(pane_.get()));
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Gespeichert");
  // The display name Kunden-Netz belongs to server id "kunden", the id the credential is stored
  // under.
  const auto stored = core().credential(bn::scope::Tag{"kunden", "tag:kasse"}, bn::ConnectKind::Vnc);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->password, "pw 1");
  // The form keeps its choices and empties the values.
  EXPECT_EQ(drive_.find<QLineEdit>("username")->text(), QString());
  EXPECT_EQ(drive_.find<QLineEdit>("password")->text(), QString());
  EXPECT_EQ(drive_.find<QComboBox>("target")->currentText(), QStringLiteral("tag:kasse"));
  EXPECT_EQ(drive_.find<QComboBox>("kind")->currentText(), QStringLiteral("VNC"));

  // The same scope and kind again replaces; a password alone is enough.
  drive_.fill(QString(), QStringLiteral("pw 2"));
  drive_.add()->click();
  EXPECT_EQ(drive_.rows(), QStringList{QStringLiteral("Tag tag:kasse | Kunden-Netz | VNC | ")});

  // A whole server needs no target; server-wide rows come first.
  drive_.scope(CredentialSettings::ServerScope);
  EXPECT_FALSE(drive_.targetShown());
  drive_.choose("kind", QStringLiteral("SSH"));
  drive_.fill(QStringLiteral("admin"), QString());
  drive_.add()->click();
  // Server-wide rows sort before tag rows.
  EXPECT_EQ(drive_.rows(), (QStringList{QStringLiteral("Server-Standard | Kunden-Netz | SSH | admin"),
                                        QStringLiteral("Tag tag:kasse | Kunden-Netz | VNC | ")}));

  // Delete acts at once.
  qobject_cast<QToolButton*>(drive_.table()->cellWidget(1, 4))->click();
  EXPECT_EQ(drive_.rows(), QStringList{QStringLiteral("Server-Standard | Kunden-Netz | SSH | admin")});
  EXPECT_FALSE(core().credential(bn::scope::Tag{"kunden", "tag:kasse"}, bn::ConnectKind::Vnc));
}

TEST_F(CredentialSettingsDemo, OnlyDefaultCredentialsAreListedAndSftpReadsSsh) {
  // Device-scoped credentials are not defaults, so they are left out of the list. Hiding and
  // showing the pane reloads the list.
  core().set_credential(bn::scope::Device{"kunden/1"}, bn::ConnectKind::Ssh, {"root", "x"});
  pane_->hide();
  pane_->show();
  EXPECT_TRUE(drive_.rows().isEmpty());
  core().set_credential(bn::scope::User{"labor", "technik"}, bn::ConnectKind::Sftp, {"t", "y"});
  pane_->hide();
  pane_->show();
  // An SFTP credential is listed under the SSH label.
  EXPECT_EQ(drive_.rows(), QStringList{QStringLiteral("Benutzer technik | Labor | SSH | t")});
}

TEST_F(CredentialSettingsDemo, ChangingScopeOrServerNeverKeepsAHiddenTarget) {
  drive_.choose("target", QStringLiteral("tag:kasse"));
  drive_.fill(QStringLiteral("kasse"), QStringLiteral("pw"));
  ASSERT_TRUE(drive_.add()->isEnabled());

  // The other server has no such tag: the choice is cleared, nothing can be added.
  drive_.choose("server", QStringLiteral("Labor"));
  EXPECT_EQ(drive_.find<QComboBox>("target")->currentText(), QStringLiteral("Bitte wählen"));
  EXPECT_FALSE(drive_.add()->isEnabled());
  EXPECT_EQ(drive_.entries("target"),
            (QStringList{QStringLiteral("Bitte wählen"), QStringLiteral("tag:lab")}));

  // Tag to user clears the chosen name too.
  drive_.choose("target", QStringLiteral("tag:lab"));
  ASSERT_TRUE(drive_.add()->isEnabled());
  // Switching from tag to user scope also clears the chosen name, since a tag name is not a user.
  drive_.scope(CredentialSettings::UserScope);
  EXPECT_TRUE(drive_.targetShown());
  EXPECT_EQ(drive_.find<QComboBox>("target")->currentText(), QStringLiteral("Bitte wählen"));
  EXPECT_FALSE(drive_.add()->isEnabled());
  // The password stays only in the form; nothing was stored meanwhile.
  EXPECT_TRUE(core().credential_entries().empty());
}

// ---- failures, over a fake core

class CredentialSettingsTest : public ModelTest {
 protected:
  // The fake core starts with one server, "hs" named Zentrale, and one server-wide SSH entry for
  // root.
  void SetUp() override {
    bn::Snapshot snapshot = makeSnapshot({});
    snapshot.servers = {makeServerState("hs", "Zentrale")};
    model().setSnapshot(snapshot);
    core().credential_entries_value = {{bn::scope::Server{"hs"}, bn::ConnectKind::Ssh, "root"}};
    pane_ = std::make_unique<CredentialSettings>(model());
    pane_->show();
    drive_ = CredentialDriver{pane_.get()};
  }
  void TearDown() override { pane_.reset(); }
  std::unique_ptr<CredentialSettings> pane_;
  CredentialDriver drive_{nullptr};
};

TEST_F(CredentialSettingsTest, RefusedStoreKeepsTheFormAndTheList) {
  // Every set_credential now fails with a keychain error.
  core().failures.emplace("set_credential",
                          bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: gesperrt"));
  drive_.scope(CredentialSettings::ServerScope);
  drive_.fill(QStringLiteral("admin"), QStringLiteral("geheim"));
  const auto reads = std::count(core().log.begin(), core().log.end(), "credential_entries");
  drive_.add()->click();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Schlüsselbund: gesperrt");
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_EQ(drive_.find<QLineEdit>("password")->text(), QStringLiteral("geheim"));
  // After the refused store the list is not reloaded, so the credential_entries count is
  // unchanged.
  EXPECT_EQ(std::count(core().log.begin(), core().log.end(), "credential_entries"), reads);
}

TEST_F(CredentialSettingsTest, RefusedDeleteIsSilentAndTheRowStays) {
  // Every delete_credential now fails.
  core().failures.emplace("delete_credential",
                          bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: gesperrt"));
  ASSERT_EQ(drive_.rows(), QStringList{QStringLiteral("Server-Standard | Zentrale | SSH | root")});
  qobject_cast<QToolButton*>(drive_.table()->cellWidget(0, 4))->click();
  EXPECT_EQ(drive_.rows(), QStringList{QStringLiteral("Server-Standard | Zentrale | SSH | root")});
  // A refused delete leaves the row in place and raises no toast.
  EXPECT_FALSE(model().toast());
}

TEST_F(CredentialSettingsTest, ARefreshThatMissesTheChosenServerKeepsTheChoice) {
  bn::Device kasse = makeDevice("filiale/4", "kasse-04");
  kasse.tags = {"tag:kasse"};
  // The helper builds a snapshot with only Zentrale, or with Filiale and its tagged device added.
  const auto snapshotWith = [&](bool filiale) {
    bn::Snapshot snapshot = makeSnapshot(filiale ? std::vector<bn::Device>{kasse} : std::vector<bn::Device>{});
    snapshot.servers = {makeServerState("hs", "Zentrale")};
    if (filiale) snapshot.servers.push_back(makeServerState("filiale", "Filiale"));
    return snapshot;
  };
  model().setSnapshot(snapshotWith(true));
  drive_.choose("server", QStringLiteral("Filiale"));
  drive_.choose("target", QStringLiteral("tag:kasse"));
  drive_.fill(QStringLiteral("kasse"), QStringLiteral("pw"));
  ASSERT_TRUE(drive_.add()->isEnabled());

  // A refresh without that server: nothing chosen is lost, the pickers
  // show no entry, and the credential still goes to the chosen server.
  model().setSnapshot(snapshotWith(false));
  EXPECT_EQ(drive_.find<QComboBox>("server")->currentIndex(), -1);
  EXPECT_EQ(drive_.find<QComboBox>("target")->currentIndex(), -1);
  EXPECT_TRUE(drive_.add()->isEnabled());

  // Back in the next snapshot, the pickers show the choice again.
  model().setSnapshot(snapshotWith(true));
  EXPECT_EQ(drive_.find<QComboBox>("server")->currentText(), QStringLiteral("Filiale"));
  EXPECT_EQ(drive_.find<QComboBox>("target")->currentText(), QStringLiteral("tag:kasse"));
  model().setSnapshot(snapshotWith(false));
  // The add goes out while Filiale is absent and still carries the kept server and tag, with the
  // default SSH kind. The log entry shows that exact call.
  drive_.add()->click();
  EXPECT_NE(std::find(core().log.begin(), core().log.end(), "set_credential tag:filiale:tag:kasse ssh kasse"),
            core().log.end());

  // Choosing a server by hand still drops a name that server lacks.
  drive_.fill(QStringLiteral("kasse"), QStringLiteral("pw"));
  // Choosing a server by hand does reset a tag that server does not have, unlike a refresh.
  drive_.choose("server", QStringLiteral("Zentrale"));
  EXPECT_EQ(drive_.find<QComboBox>("target")->currentText(), QStringLiteral("Bitte wählen"));
  EXPECT_FALSE(drive_.add()->isEnabled());
}

// With no core there are no servers, so the form can never be completed and adding stays disabled.
TEST(CredentialSettingsWithoutCore, ListsNothingAndAddsNothing) {
  auto model = AppModel::create(AppModel::Parts{nullptr, std::string("kaputt"), nullptr, nullptr});
  {
    CredentialSettings pane(*model);
    pane.show();
    CredentialDriver drive{&pane};
    EXPECT_TRUE(drive.rows().isEmpty());
    EXPECT_TRUE(drive.entries("server").isEmpty());
    drive.fill(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(drive.add()->isEnabled());
  }
  model.reset();
}

TEST(CredentialTexts, ScopeAndKind) {
  EXPECT_EQ(credentialScopeText(bn::scope::Tag{"hs", "tag:web"}), QStringLiteral("Tag tag:web"));
  EXPECT_EQ(credentialScopeText(bn::scope::User{"hs", "anna"}), QStringLiteral("Benutzer anna"));
  EXPECT_EQ(credentialScopeText(bn::scope::Server{"hs"}), QStringLiteral("Server-Standard"));
  EXPECT_EQ(credentialKindText(bn::ConnectKind::Rdp), QStringLiteral("Remotedesktop"));
  // SFTP shares the SSH label, which is why SFTP entries show as SSH in the list.
  EXPECT_EQ(credentialKindText(bn::ConnectKind::Sftp), QStringLiteral("SSH"));
}

} // namespace
} // namespace tdw::app::testing
