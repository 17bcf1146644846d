#pragma once

// The real core in demo mode (its fake Headscale server on loopback, an
// in-memory keychain) behind the application model, with the first
// snapshot applied; and the administration view in a window of its own.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "admin/admin_view.h"
#include "model/app_model.h"
#include "support/model_fixture.h"
#include "tidewell/core.h"

namespace tdw::app::testing {

class DemoAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("TDW_DEMO", "1");
    ASSERT_TRUE(dirs_.isValid());
    auto core = bindings::Core::create(dirs_.filePath(QStringLiteral("config")).toStdString(),
                                       dirs_.filePath(QStringLiteral("cache")).toStdString(), std::nullopt);
    model_ = AppModel::create(AppModel::Parts{std::move(core), std::nullopt, nullptr, nullptr});
    holdToasts(*model_);
    model_->refresh(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return model_->snapshot().has_value(); }, 10000));
  }
  void TearDown() override {
    view_.reset();
    // Let the core's last answers arrive before the model goes.
    QTest::qWait(50);
    model_.reset();
  }

  AppModel& model() { return *model_; }

  // The administration view showing `section` of the demo's customer server.
  AdminView& show(AdminSection section, const std::string& server_id = "kunden") {
    if (!view_) {
      view_ = std::make_unique<AdminView>(*model_);
      view_->resize(1000, 620);
      view_->show();
    }
    model_->setSidebar(SidebarItem(sidebar::Admin{server_id, section}));
    return *view_;
  }

  template <class P>
  P& page() {
    auto* p = qobject_cast<P*>(view_->page());
    EXPECT_NE(p, nullptr);
    return *p;
  }

  bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

 private:
  QTemporaryDir dirs_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<AdminView> view_;
};

} // namespace tdw::app::testing
