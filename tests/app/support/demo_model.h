#pragma once

// A model over the real core in demo mode (fake Headscale server on
// loopback, simulated local client, in-memory keychain), with its
// configuration and cache folders in a temporary folder and the first
// snapshot already applied.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "model/app_model.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {

class DemoModelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AppModel& model() { return *model_; }
  bn::CoreApi& core() { return *model_->core(); }
  RecordingNotifier& notifier() { return *notifier_; }

  // Runs one refresh with the API and waits until it has been applied.
  void refreshAndWait();

 private:
  QTemporaryDir folders_;
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  std::unique_ptr<AppModel> model_;
};

// Waits (up to 10 s of events) until the condition holds.
bool waitUntil(const std::function<bool()>& condition);

} // namespace tdw::app::testing
