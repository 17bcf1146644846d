/*
 * Each test gets an AppModel over a real core built with TDW_DEMO set, its config and cache
 * folders inside the fixture's temporary folder, toasts held and one API refresh already applied;
 * TearDown releases the model, drains events and then unsets the variable.
 */
#include "support/demo_model.h"

#include <QDir>
#include <QTest>

#include "model/qt_text.h"
#include "tidewell/core.h"

namespace tdw::app::testing {

bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

void DemoModelTest::SetUp() {
  ASSERT_TRUE(folders_.isValid());
  qputenv("TDW_DEMO", "1");
  const QDir root(folders_.path());
  std::unique_ptr<bn::CoreApi> core =
      bn::Core::create(utf8(root.filePath(QStringLiteral("config"))),
                       utf8(root.filePath(QStringLiteral("cache"))), std::nullopt);
  model_ = AppModel::create(AppModel::Parts{std::move(core), std::nullopt, nullptr, notifier_});
  holdToasts(*model_);
  refreshAndWait();
  ASSERT_TRUE(model_->snapshot());
}

void DemoModelTest::TearDown() {
  model_.reset();
  drainEvents();
  qunsetenv("TDW_DEMO");
}

void DemoModelTest::refreshAndWait() {
  bool done = false;
  // The flag is captured by reference, so this call blocks until the completion sets it or
  // waitUntil gives up.
  model_->refresh(true, [&done] { done = true; });
  ASSERT_TRUE(waitUntil([&done] { return done; }));
}

} // namespace tdw::app::testing
