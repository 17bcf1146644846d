#pragma once

// A model over a fake core, with a clock and a notification recorder under
// the test's control, and small builders for devices and snapshots.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "support/fake_core.h"

namespace tdw::app::testing {

class FakeClock final : public Clock {
 public:
  double now() const override { return now_; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 1'800'000'000.0;
};

struct PostedNotification {
  std::string id;
  std::string title;
  std::string body;
  bool operator==(const PostedNotification&) const = default;
};

class RecordingNotifier final : public Notifier {
 public:
  void post(const std::string& id, const std::string& title, const std::string& body) override {
    posted.push_back({id, title, body});
  }
  void requestAuthorization() override { ++authorization_requests; }
  std::vector<PostedNotification> posted;
  int authorization_requests = 0;
};

// Runs every event posted so far (completions handed to the main thread)
// and deletes the objects handed to deleteLater().
void drainEvents();

// Keeps the model's toasts until a test ends them itself (through the toast
// timer's timeout): on a slow machine the 2.5 s a toast lasts can run out
// before the test has read it.
void holdToasts(AppModel& model);

// A device of server `server` ("hs" unless the key says otherwise).
bn::Device makeDevice(const std::string& key, const std::string& name, bool online = true);
bn::Snapshot makeSnapshot(std::vector<bn::Device> devices);
bn::ServerState makeServerState(const std::string& id, const std::string& name);

class ModelTest : public ::testing::Test {
 protected:
  ModelTest();
  ~ModelTest() override;

  // The model, made on first use from the fake core as the test left it.
  AppModel& model();

  FakeCore& core() { return *core_; }
  FakeClock& clock() { return *clock_; }
  RecordingNotifier& notifier() { return *notifier_; }
  // A model without a core, as after a failed start-up.
  std::unique_ptr<AppModel> makeModelWithoutCore(const std::string& error);
  // The model made while its core is still starting (instead of `model()`
  // with the core); `handOverCore` then gives it the fake core.
  AppModel& modelWaitingForCore();
  void handOverCore();

 private:
  std::unique_ptr<FakeCore> owned_core_;
  FakeCore* core_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  std::unique_ptr<AppModel> model_;
};

} // namespace tdw::app::testing
