// The administration tab against the real core in demo mode: every
// operation goes through the core to the demo's Headscale server on
// loopback and comes back as a toast after a refresh with the API.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "device/admin_tab.h"
#include "device/device_detail_view.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/user_defaults.h"
#include "support/model_fixture.h"
#include "tidewell/core.h"

namespace tdw::app {
namespace {

// Upper bound for each wait on the demo server, 10 s, since every operation is a real round trip
// followed by a refresh.
constexpr int kWaitMs = 10000;

// Each test gets a fresh core in its own temporary directory. It waits for one refresh to deliver
// a snapshot and finish. Stored defaults are then reset so the inspector opens on the admin tab.
class AdminDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set before Core::create so the core starts in demo mode.
    qputenv("TDW_DEMO", "1");
    ASSERT_TRUE(dir_.isValid());
    auto core = bn::Core::create(utf8(dir_.filePath("config")), utf8(dir_.filePath("cache")), std::nullopt);
    model_ = AppModel::create(AppModel::Parts{std::move(core), std::nullopt, nullptr, nullptr});
    testing::holdToasts(*model_);
    model_->refresh(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return model_->snapshot().has_value() && !model_->isRefreshing(); }, kWaitMs));
    // Clearing first and then remembering "admin" makes tabContent return the admin tab, whatever
    // earlier runs left in the settings.
    QSettings().clear();
    defaults::rememberText(defaults::kInspectorTab, "admin");
  }

  // The view is kept in the fixture so the returned tab pointer stays valid for the rest of the
  // test. The cast yields null if the shown tab is not an AdminTab.
  AdminTab* openAdmin(const std::string& key) {
    view_ = std::make_unique<DeviceDetailView>(*model_, key);
    view_->resize(380, 760);
    view_->show();
    return qobject_cast<AdminTab*>(view_->tabContent());
  }

  // Waits for the toast and for the operation's refresh to finish.
  void expectOutcome(AdminTab* tab, const std::string& toast) {
    // On timeout, the failure message reports the last toast seen, or "none".
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->toast() && model_->toast()->message == toast; }, kWaitMs))
        << "no toast \"" << toast << "\"; last: " << (model_->toast() ? model_->toast()->message : "none");
    EXPECT_FALSE(model_->toast()->is_error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->busy(); }, kWaitMs));
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<DeviceDetailView> view_;
};

// The name is sent with surrounding spaces and the toast shows it trimmed. The exit-node route on
// the demo device starts approved, so one click withdraws it.
TEST_F(AdminDemo, RenameTagsAndRoutesReachTheServer) {
  AdminTab* tab = openAdmin("kunden/17");
  ASSERT_NE(tab, nullptr);
  tab->nameField()->setText(" router-nord ");
  tab->renameButton()->click();
  expectOutcome(tab, "Umbenannt in router-nord");

  tab->tagsField()->setText("router, edge");
  tab->tagsButton()->click();
  expectOutcome(tab, "Tags gesetzt");

  ASSERT_NE(tab->routeToggle("0.0.0.0/0"), nullptr);
  EXPECT_EQ(tab->routeToggle("0.0.0.0/0")->text(), "0.0.0.0/0 (Exit-Node)");
  tab->routeToggle("0.0.0.0/0")->click();
  expectOutcome(tab, "Route 0.0.0.0/0 entzogen");
}

// The demo device kunden/20 starts with an expired key. Its name is read first because the logout
// and deletion toasts quote it. The confirmation buttons are matched by their labels.
TEST_F(AdminDemo, ExpiryLogoutAndDeletion) {
  AdminTab* tab = openAdmin("kunden/20");
  ASSERT_NE(tab, nullptr);
  const std::string name = model_->device("kunden/20")->name;
  EXPECT_TRUE(tab->keyLabel()->text().startsWith("abgelaufen "));
  tab->disableExpiryButton()->click();
  expectOutcome(tab, "Schlüsselablauf deaktiviert");

  tab->expireButton()->click();
  ASSERT_NE(tab->confirmation(), nullptr);
  for (QAbstractButton* b : tab->confirmation()->buttons()) {
    if (b->text() == "Abmelden") b->click();
  }
  expectOutcome(tab, name + " abgemeldet");

  tab->deleteButton()->click();
  ASSERT_NE(tab->confirmation(), nullptr);
  for (QAbstractButton* b : tab->confirmation()->buttons()) {
    if (b->text() == "Löschen") b->click();
  }
  expectOutcome(tab, name + " gelöscht");
}

} // namespace
} // namespace tdw::app
