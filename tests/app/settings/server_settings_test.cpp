// The server pane: over a fake core the editor's rules (placeholder, the
// API key table, saving, deleting after the confirmation, testing, the
// local profiles, the warning under a plain http URL), and against the
// real core in demo mode the server test, saving a new profile and
// switching the local profile.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "kit/style.h"
#include "settings/local_profiles_box.h"
#include "settings/server_list.h"
#include "settings/server_settings.h"
#include "support/demo_model.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

bn::ServerProfile profile(const std::string& id, const std::string& name, bool has_key) {
  return bn::ServerProfile{id, name, "https://" + id + ".example", std::nullopt, has_key};
}

// What a test reads and presses on the pane.
struct ServerSettingsDriver {
  // Widgets are looked up by object name through the pane, so the driver works for any pane a
  // fixture makes.
  QWidget* pane;
  template <class T>
  T* find(const char* name) const {
    return pane->findChild<T*>(QLatin1String(name));
  }
  // isVisibleTo asks whether the widget would show as part of the pane, whether or not the pane
  // itself is on screen.
  bool shown(const char* name) const { return find<QWidget>(name)->isVisibleTo(pane); }
  QLineEdit* field(const char* name) const { return find<QLineEdit>(name); }
  QPushButton* button(const char* name) const { return find<QPushButton>(name); }
  ServerList* list() const { return pane->findChild<ServerList*>(); }
  // Unlike setText, QLineEdit::insert emits textEdited, so handlers bound to that signal run as
  // they would for real typing. Inserting an empty string just deletes the selection.
  void type(const char* name, const QString& text) const {
    QLineEdit* edit = field(name);
    // As typed: replaces the text and reports it as edited by the user.
    edit->selectAll();
    edit->insert(text);
  }
  bool placeholderShown() const { return find<QLabel>("placeholderTitle")->isVisibleTo(pane); }
  // Names come from each row widget's serverName label, in list order.
  QStringList rows() const {
    QStringList names;
    QListWidget* rows = list()->list();
    for (int i = 0; i < rows->count(); ++i) {
      names << rows->itemWidget(rows->item(i))->findChild<QLabel*>(QStringLiteral("serverName"))->text();
    }
    return names;
  }
  // Rows keep the profile id under Qt::UserRole. With no selection, as on a new empty form, the
  // result is nullopt.
  std::optional<QString> selectedRow() const {
    const auto selected = list()->list()->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return selected.front()->data(Qt::UserRole).toString();
  }
};

class ServerSettingsTest : public ModelTest {
 protected:
  // The fake's server list is set before the pane is built, so the pane's first load sees it.
  // Showing the pane makes the visibility checks meaningful.
  void make(std::vector<bn::ServerProfile> servers) {
    core().servers_value = std::move(servers);
    pane_ = std::make_unique<ServerSettings>(model());
    pane_->show();
    drive_ = ServerSettingsDriver{pane_.get()};
  }
  // The pane refers to the fixture's model, so it is destroyed before the fixture goes.
  void TearDown() override { pane_.reset(); }
  const std::vector<std::string>& log() { return core().log; }
  // An rfind from position 0 is a starts-with test, so every save_server call is kept, whatever
  // its arguments.
  std::vector<std::string> saveCalls() {
    std::vector<std::string> calls;
    for (const std::string& entry : core().log) {
      if (entry.rfind("save_server", 0) == 0) calls.push_back(entry);
    }
    return calls;
  }

  std::unique_ptr<ServerSettings> pane_;
  ServerSettingsDriver drive_{nullptr};
};

TEST_F(ServerSettingsTest, WithoutServersThePlaceholderShowsAndPlusOpensAnEmptyForm) {
  make({});
  // Answering the pending local-profile request with an empty list keeps the group hidden.
  core().local_profile_lists.take().succeed({});
  drainEvents();
  EXPECT_TRUE(drive_.placeholderShown());
  EXPECT_FALSE(drive_.list()->minusButton()->isEnabled());
  EXPECT_FALSE(drive_.shown("localProfiles"));

  drive_.list()->plusButton()->click();
  EXPECT_FALSE(drive_.placeholderShown());
  EXPECT_EQ(drive_.field("name")->text(), QString());
  EXPECT_EQ(drive_.field("apiKey")->placeholderText(), QStringLiteral("optional"));
  EXPECT_FALSE(drive_.shown("removeKey"));
  // A name alone or a URL alone cannot be saved.
  EXPECT_FALSE(drive_.button("save")->isEnabled());
  drive_.type("name", QStringLiteral("Büro"));
  EXPECT_FALSE(drive_.button("save")->isEnabled());
  drive_.type("name", QString());
  drive_.type("url", QStringLiteral("office.example"));
  EXPECT_FALSE(drive_.button("save")->isEnabled());
  // A name of spaces counts as entered here. Whether it is acceptable is left to the core, as the
  // refused-save test shows.
  drive_.type("name", QStringLiteral("   "));
  EXPECT_TRUE(drive_.button("save")->isEnabled());
}

TEST_F(ServerSettingsTest, SavingANewProfileSelectsItsRow) {
  make({profile("hs", "Zentrale", true)});
  EXPECT_EQ(drive_.selectedRow(), QStringLiteral("hs"));
  drive_.list()->plusButton()->click();
  EXPECT_EQ(drive_.selectedRow(), std::nullopt);
  drive_.type("name", QStringLiteral("Büro"));
  drive_.type("url", QStringLiteral("https://office.example"));
  // Return in the URL field saves, like the button.
  QTest::keyClick(drive_.field("url"), Qt::Key_Return);
  // The new profile has no id yet, hence the empty field between save_server and the name. With
  // the key field empty, the stored key is kept. The fake then names the profile srv2, and that
  // row becomes selected.
  EXPECT_EQ(saveCalls(), (std::vector<std::string>{"save_server  Büro key-kept"}));
  EXPECT_EQ(drive_.selectedRow(), QStringLiteral("srv2"));
  EXPECT_EQ(drive_.rows(), (QStringList{QStringLiteral("Zentrale"), QStringLiteral("Büro")}));
  EXPECT_EQ(model().servers().size(), 2u);
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Server gesichert");
  // The model refreshes with the API to show the change everywhere.
  ASSERT_FALSE(core().refreshes.empty());
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"api"}));
}

// The key field never shows the stored key. Three saves follow in turn: with the field empty the
// key is kept; a typed key is sent and the field is emptied afterwards; removeKey sends an empty
// key.
TEST_F(ServerSettingsTest, ApiKeyIsKeptStoredOrRemovedAndNeverShown) {
  make({profile("hs", "Zentrale", true)});
  QLineEdit* key = drive_.field("apiKey");
  EXPECT_EQ(key->text(), QString());
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  EXPECT_EQ(key->placeholderText(), QStringLiteral("gespeichert – leer lassen zum Behalten"));
  EXPECT_TRUE(drive_.shown("removeKey"));

  drive_.button("save")->click();
  drive_.type("apiKey", QStringLiteral("geheim-1"));
  drive_.button("save")->click();
  EXPECT_EQ(key->text(), QString());
  core().servers_value[0].has_api_key = false; // what the core reports after a removal
  drive_.button("removeKey")->click();
  EXPECT_EQ(saveCalls(), (std::vector<std::string>{"save_server hs Zentrale key-kept",
                                                   "save_server hs Zentrale key:geheim-1",
                                                   "save_server hs Zentrale key:"}));
}

// The whitespace-only name reaches the core, whose refusal text becomes an error toast. Both
// fields keep what was typed, the key included, so nothing has to be entered again.
TEST_F(ServerSettingsTest, RefusedSaveShowsTheCoreTextAndKeepsTheEntries) {
  make({profile("hs", "Zentrale", true)});
  core().failures.emplace("save_server", bn::CoreError(bn::ErrorKind::Config, "Bitte einen Namen angeben"));
  drive_.type("name", QStringLiteral("  "));
  drive_.type("apiKey", QStringLiteral("neu"));
  drive_.button("save")->click();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Bitte einen Namen angeben");
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_EQ(drive_.field("name")->text(), QStringLiteral("  "));
  EXPECT_EQ(drive_.field("apiKey")->text(), QStringLiteral("neu"));
}

TEST_F(ServerSettingsTest, DeletingAsksFirstAndThenSelectsTheFirstServer) {
  make({profile("a", "Alpha", true), profile("b", "Beta", false)});
  // Selecting Beta's row loads it into the form, and minus then works on that selection.
  drive_.list()->list()->item(1)->setSelected(true);
  EXPECT_EQ(drive_.field("name")->text(), QStringLiteral("Beta"));
  drive_.list()->minusButton()->click();
  auto* box = pane_->findChild<QMessageBox*>(QStringLiteral("confirmDelete"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Server entfernen?"));
  EXPECT_EQ(box->informativeText(),
            QStringLiteral("API-Key und eigene Geräteangaben dieses Servers werden gelöscht."));
  // Cancel only closes.
  box->button(QMessageBox::Cancel)->click();
  // drainEvents lets the closed box's result be handled before the log is checked.
  drainEvents();
  EXPECT_EQ(std::count(log().begin(), log().end(), "delete_server b"), 0);

  drive_.list()->minusButton()->click();
  box = pane_->findChild<QMessageBox*>(QStringLiteral("confirmDelete"));
  ASSERT_NE(box, nullptr);
  box->findChild<QPushButton*>(QStringLiteral("confirmRemove"))->click();
  drainEvents();
  EXPECT_EQ(std::count(log().begin(), log().end(), "delete_server b"), 1);
  // After the delete, the selection falls back to the first row and the form to its profile, with
  // no toast.
  EXPECT_EQ(drive_.selectedRow(), QStringLiteral("a"));
  EXPECT_EQ(drive_.field("name")->text(), QStringLiteral("Alpha"));
  EXPECT_FALSE(model().toast());
}

TEST_F(ServerSettingsTest, DeletingTheOnlyServerShowsThePlaceholder) {
  make({profile("a", "Alpha", true)});
  drive_.list()->minusButton()->click();
  pane_->findChild<QPushButton*>(QStringLiteral("confirmRemove"))->click();
  drainEvents();
  // With the last profile gone, the placeholder returns and minus is disabled, as with no servers
  // at the start.
  EXPECT_TRUE(drive_.placeholderShown());
  EXPECT_FALSE(drive_.list()->minusButton()->isEnabled());
}

TEST_F(ServerSettingsTest, TestUsesTheTypedKeyElseTheStoredOneAndShowsItsResult) {
  make({profile("hs", "Zentrale", true)});
  drive_.button("test")->click();
  // The button stays disabled while a check is pending. For the stored profile no key is typed, so
  // the fake records no-key together with the id hs.
  EXPECT_FALSE(drive_.button("test")->isEnabled());
  EXPECT_EQ(core().server_tests.front().args,
            (std::vector<std::string>{"https://hs.example", "no-key", "hs"}));
  // Answering the pending check re-enables the button and shows the result's text.
  core().server_tests.take().succeed({true, "v0.26", std::nullopt, std::nullopt, "Server erreichbar"});
  drainEvents();
  EXPECT_TRUE(drive_.button("test")->isEnabled());
  EXPECT_EQ(drive_.find<QLabel>("testResult")->text(), QStringLiteral("Server erreichbar"));

  drive_.list()->plusButton()->click();
  // Opening the new form hides the previous result.
  EXPECT_FALSE(drive_.shown("testResult"));
  drive_.type("url", QStringLiteral("new.example"));
  drive_.type("apiKey", QStringLiteral("k"));
  drive_.button("test")->click();
  // For the new form the typed key is used, and - stands for no id.
  EXPECT_EQ(core().server_tests.front().args, (std::vector<std::string>{"new.example", "key", "-"}));
  // A failed test shows no result and no message.
  core().server_tests.take().fail(bn::CoreError(bn::ErrorKind::Config, "Interner Fehler: x"));
  drainEvents();
  EXPECT_FALSE(drive_.shown("testResult"));
  EXPECT_FALSE(model().toast());
}

// A good result needs a reachable server and an API check that did not fail, so an unknown API
// result counts as good. A failed API check or an unreachable server counts as bad.
TEST_F(ServerSettingsTest, TestResultSymbolTable) {
  make({profile("hs", "Zentrale", true)});
  const struct {
    bool reachable;
    std::optional<bool> api_ok;
    const char* symbol;
  } cases[] = {
      {true, std::nullopt, "resultGood"},
      {true, true, "resultGood"},
      {true, false, "resultBad"},
      {false, std::nullopt, "resultBad"},
  };
  for (const auto& c : cases) {
    drive_.button("test")->click();
    core().server_tests.take().succeed({c.reachable, std::nullopt, c.api_ok, std::nullopt, "Ergebnis"});
    drainEvents();
    // The value 2 stands for an unset api_ok in the failure text.
    EXPECT_NE(drive_.find<QLabel>(c.symbol), nullptr) << c.reachable << c.api_ok.value_or(2);
  }
}

TEST_F(ServerSettingsTest, LocalProfilesShowWithASwitchForInactiveOnes) {
  make({profile("hs", "Zentrale", true)});
  // One profile is active, so only the inactive one, Firma, gets a switch. Its click asks the core
  // to switch to id 2, and the core's failure text comes back as a toast.
  core().local_profile_lists.take().succeed(
      {{"1", "Zuhause", "me@home", true}, {"2", "Firma", "me@work", false}});
  drainEvents();
  EXPECT_TRUE(drive_.shown("localProfiles"));
  const auto switches = pane_->findChildren<QPushButton*>(QStringLiteral("switch"));
  ASSERT_EQ(switches.size(), 1);
  switches.front()->click();
  EXPECT_EQ(core().profile_switches.front().args, (std::vector<std::string>{"2"}));
  core().profile_switches.take().fail(bn::CoreError(bn::ErrorKind::Tailscale, "Tailscale: kein Profil"));
  drainEvents();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Tailscale: kein Profil");

  // Coming back: a failing client hides the group.
  pane_->hide();
  // Showing the pane again asks for the list once more, and this time the request fails.
  pane_->show();
  core().local_profile_lists.take().fail(bn::CoreError(bn::ErrorKind::Tailscale, "Tailscale: fehlt"));
  drainEvents();
  EXPECT_FALSE(drive_.shown("localProfiles"));
}

// The unfinished new profile is dropped on hide, and showing the pane again selects and loads the
// first server.
TEST_F(ServerSettingsTest, LeavingWhileEnteringANewProfileShowsTheFirstServerOnReturn) {
  make({profile("a", "Alpha", true), profile("b", "Beta", false)});
  drive_.list()->plusButton()->click();
  drive_.type("name", QStringLiteral("halb fertig"));
  pane_->hide();
  pane_->show();
  EXPECT_EQ(drive_.selectedRow(), QStringLiteral("a"));
  EXPECT_EQ(drive_.field("name")->text(), QStringLiteral("Alpha"));
}

// A snapshot built from an empty list whose only change is the local client's suffix.
bn::Snapshot snapshotWithSuffix(const std::string& magic_dns_suffix) {
  bn::Snapshot snapshot = makeSnapshot({});
  snapshot.local.magic_dns_suffix = magic_dns_suffix;
  return snapshot;
}

TEST_F(ServerSettingsTest, PlainHttpOutsideTheTailnetWarnsUnderTheUrl) {
  make({profile("hs", "Zentrale", true)});
  // The suffix carries a trailing dot here; the next test sets it without one, and both match.
  model().setSnapshot(snapshotWithSuffix("tail1234.ts.net."));
  EXPECT_FALSE(drive_.shown("cleartextWarning"));
  const struct {
    const char* url;
    bool warned;
  } cases[] = {
      {"https://hs.example.com", false},
      {"hs.example.com:8080", false}, // the core puts https in front
      {"http://hs.example.com:8080/", true},
      {"  http://203.0.113.5  ", true},
      {"http://", false}, // no host yet
      {"http://127.0.0.1:8080", false},
      {"http://127.8.9.10", false},
      {"http://localhost:8080", false},
      {"http://LocalHost.", false},
      {"http://[::1]:8080", false},
      {"http://100.64.0.1:8080", false},
      {"http://100.127.255.254", false},
      {"http://100.63.255.255", true},
      {"http://100.128.0.1", true},
      {"http://[fd7a:115c:a1e0::1]:8080", false},
      {"http://[fd7a:115c:a1e1::1]", true},
      {"http://[::ffff:100.64.0.7]", false},
      {"http://[::ffff:203.0.113.5]", true},
      {"http://hs.tail1234.ts.net:8080", false},
      {"http://HS.Tail1234.TS.net.", false},
      {"http://tail1234.ts.net", true}, // the suffix itself is no device
      {"http://hs.tail1234.ts.net.example.com", true},
      {"http://hstail1234.ts.net", true},
      {"http://hs%2etail1234.ts.net", true},
      {"http://100.64.0.1@evil.example", true}, // the host follows the user part
      {"http://user@100.64.0.1", false},
      {"http://100.64.0.1.evil.example/", true},
  };
  for (const auto& c : cases) {
    // Each URL replaces the last, so the warning must follow every edit.
    drive_.type("url", QString::fromUtf8(c.url));
    EXPECT_EQ(drive_.shown("cleartextWarning"), c.warned) << c.url;
  }
  auto* warning = drive_.find<QLabel>("cleartextWarning");
  EXPECT_EQ(warning->text(), QStringLiteral("Unverschlüsselt: Der API-Key wird im Klartext übertragen."));
  EXPECT_EQ(warning->textFormat(), Qt::PlainText);
  // The warning uses the orange of the pane's own palette.
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), style::named(style::Named::Orange, pane_->palette()));
}

TEST_F(ServerSettingsTest, CleartextWarningFollowsTheStoredProfileAndTheTailnetSuffix) {
  // A stored http profile under the tailnet suffix warns while no suffix is known, stops warning
  // once the snapshot gives the matching suffix, warns again for another tailnet's suffix, and the
  // empty new form shows no warning.
  make({profile("hs", "Zentrale", true),
        bn::ServerProfile{"lab", "Labor", "http://hs.tail1234.ts.net", std::nullopt, true}});
  EXPECT_FALSE(drive_.shown("cleartextWarning"));
  // Before the local client has told its suffix, a name is not known to be
  // inside the tailnet.
  drive_.list()->list()->item(1)->setSelected(true);
  EXPECT_TRUE(drive_.shown("cleartextWarning"));
  model().setSnapshot(snapshotWithSuffix("tail1234.ts.net"));
  EXPECT_FALSE(drive_.shown("cleartextWarning"));
  // Another tailnet (a switched profile) has another suffix.
  model().setSnapshot(snapshotWithSuffix("tail9999.ts.net"));
  EXPECT_TRUE(drive_.shown("cleartextWarning"));
  drive_.list()->plusButton()->click();
  EXPECT_FALSE(drive_.shown("cleartextWarning"));
}

// ---- the real core in demo mode

class ServerSettingsDemo : public DemoModelTest {
 protected:
  // The pane is built on the demo model and shown before each test, and removed before the demo
  // fixture tears down.
  void SetUp() override {
    DemoModelTest::SetUp();
    pane_ = std::make_unique<ServerSettings>(model());
    pane_->show();
    drive_ = ServerSettingsDriver{pane_.get()};
  }
  void TearDown() override {
    pane_.reset();
    DemoModelTest::TearDown();
  }
  std::unique_ptr<ServerSettings> pane_;
  ServerSettingsDriver drive_{nullptr};
};

TEST_F(ServerSettingsDemo, TestReportsTheDemoServer) {
  // The demo's first server is selected on open. The real core answers the check asynchronously,
  // so the test waits for the result to appear.
  EXPECT_EQ(drive_.field("name")->text(), QStringLiteral("Kunden-Netz"));
  EXPECT_EQ(drive_.rows(), (QStringList{QStringLiteral("Kunden-Netz"), QStringLiteral("Labor")}));
  drive_.button("test")->click();
  ASSERT_TRUE(waitUntil([&] { return drive_.shown("testResult"); }));
  EXPECT_EQ(drive_.find<QLabel>("testResult")->text(),
            QStringLiteral("Verbunden mit Headscale v0.29.3 – 15 Geräte (Demo)"));
  EXPECT_NE(drive_.find<QLabel>("resultGood"), nullptr);
}

TEST_F(ServerSettingsDemo, SwitchingTheLocalProfileShowsTheToastAndRefreshes) {
  // The demo offers two tailnets, one of them inactive. After the switch the test waits for the
  // toast, then for the refresh that follows, whose snapshot is no older than before.
  ASSERT_TRUE(waitUntil([&] { return drive_.shown("localProfiles"); }));
  const auto tailnets = pane_->findChildren<QLabel*>(QStringLiteral("tailnet"));
  ASSERT_EQ(tailnets.size(), 2);
  const auto switches = pane_->findChildren<QPushButton*>(QStringLiteral("switch"));
  ASSERT_EQ(switches.size(), 1);
  const auto before = model().snapshot()->updated_at;
  switches.front()->click();
  ASSERT_TRUE(waitUntil([&] { return model().toast().has_value(); }));
  EXPECT_EQ(model().toast()->message, "Zu Labor gewechselt");
  EXPECT_FALSE(model().toast()->is_error);
  ASSERT_TRUE(waitUntil([&] { return !model().isRefreshing() && model().snapshot()->updated_at >= before; }));
}

TEST_F(ServerSettingsDemo, SavedProfileShowsWhatTheCoreStored) {
  drive_.list()->plusButton()->click();
  drive_.type("name", QStringLiteral("Büro"));
  drive_.type("url", QStringLiteral("headscale.buero.example"));
  drive_.type("headplaneUrl", QStringLiteral("  "));
  drive_.type("apiKey", QStringLiteral("  demo-key  "));
  drive_.button("save")->click();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Server gesichert");
  EXPECT_EQ(drive_.field("url")->text(), QStringLiteral("https://headscale.buero.example"));
  EXPECT_EQ(drive_.field("headplaneUrl")->text(), QString());
  EXPECT_EQ(drive_.field("apiKey")->text(), QString());
  EXPECT_EQ(drive_.field("apiKey")->placeholderText(),
            QStringLiteral("gespeichert – leer lassen zum Behalten"));
  EXPECT_EQ(drive_.rows(),
            (QStringList{QStringLiteral("Kunden-Netz"), QStringLiteral("Labor"), QStringLiteral("Büro")}));
  ASSERT_TRUE(drive_.selectedRow());
  EXPECT_EQ(*drive_.selectedRow(), QString::fromStdString(core().servers().back().id));
  // Removing the key: the stored profile has none any more.
  drive_.button("removeKey")->click();
  EXPECT_FALSE(drive_.shown("removeKey"));
  EXPECT_EQ(drive_.field("apiKey")->placeholderText(), QStringLiteral("optional"));
}

} // namespace
} // namespace tdw::app::testing
