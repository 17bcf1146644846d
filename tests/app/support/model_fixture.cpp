/*
 * Builds the model tests' fixture and helpers. ModelTest owns a FakeCore until a model is made:
 * model() passes it to AppModel::create, or modelWaitingForCore() makes the model without it and
 * handOverCore() passes it afterwards. core_ keeps reaching the FakeCore after ownership moves.
 * Every model made here goes through holdToasts, whose filter keeps the toast timer from firing by
 * itself. drainEvents runs queued completions and deferred deletions; the destructor calls it
 * after dropping the model.
 */
#include "support/model_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

namespace tdw::app::testing {

void drainEvents() {
  // Five rounds, because a completion run in one round can post further events. A chain deeper
  // than five posts stays queued.
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects handed to deleteLater() outside a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

namespace {

class SwallowTimerEvents final : public QObject {
 public:
  using QObject::QObject;
  // Returning true for Timer events only stops the timer's own tick from reaching it, so timeout
  // never fires by itself. All other events still pass.
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

} // namespace

void holdToasts(AppModel& model) {
  QTimer& timer = model.toastTimerForTest();
  // The filter is parented to the timer, so it is deleted along with the timer.
  timer.installEventFilter(new SwallowTimerEvents(&timer));
}

bn::Device makeDevice(const std::string& key, const std::string& name, bool online) {
  bn::Device d;
  d.key = key;
  const auto slash = key.find('/');
  // The server id is the text before the first slash, and the node id is the number after it.
  // "lab/12" gives "lab" and 12, and "x" gives "hs" and 0. Text after the slash that is not a
  // number makes std::stoull throw.
  d.server_id = slash == std::string::npos ? "hs" : key.substr(0, slash);
  d.node_id = slash == std::string::npos ? 0 : std::stoull(key.substr(slash + 1));
  d.name = name;
  d.given_name = name;
  d.hostname = name;
  d.dns_name = name + ".tail.example.";
  d.os = "linux";
  d.user = "alice";
  d.online = online;
  d.source = bn::DeviceSource::Both;
  return d;
}

bn::Snapshot makeSnapshot(std::vector<bn::Device> devices) {
  bn::Snapshot s;
  s.devices = std::move(devices);
  s.updated_at = 1'800'000'000;
  return s;
}

bn::ServerState makeServerState(const std::string& id, const std::string& name) {
  bn::ServerState s;
  s.server_id = id;
  s.name = name;
  s.url = "https://" + id + ".example";
  s.api_configured = true;
  s.api_ok = true;
  return s;
}

// core_ is initialised from owned_core_, which is declared before it. core() therefore keeps
// working after the unique_ptr has been moved into a model.
ModelTest::ModelTest() : owned_core_(std::make_unique<FakeCore>()), core_(owned_core_.get()) {
  // Every case starts from no stored user defaults, as a fresh process does,
  // also when one program runs several cases in turn.
  QSettings().clear();
}

ModelTest::~ModelTest() {
  // The model is reset first, so the objects its destruction hands to deleteLater are deleted by
  // the drain that follows.
  model_.reset();
  drainEvents();
}

AppModel& ModelTest::model() {
  if (!model_) {
    // owned_core_ is empty after this move, so a later handOverCore would pass a null core.
    model_ = AppModel::create(AppModel::Parts{std::move(owned_core_), std::nullopt, clock_, notifier_});
    holdToasts(*model_);
  }
  return *model_;
}

AppModel& ModelTest::modelWaitingForCore() {
  if (!model_) {
    model_ = AppModel::create(AppModel::Parts{nullptr, std::nullopt, clock_, notifier_});
    holdToasts(*model_);
  }
  return *model_;
}

void ModelTest::handOverCore() {
  // ASSERT_TRUE returns from this void function on failure. It requires that modelWaitingForCore
  // ran first and that the model still reports its core as starting.
  ASSERT_TRUE(model_ && model_->coreStarting());
  model_->takeCore(AppModel::CoreStart{std::move(owned_core_), std::nullopt});
}

std::unique_ptr<AppModel> ModelTest::makeModelWithoutCore(const std::string& error) {
  // A separate model that leaves model_ and owned_core_ untouched. It shares the fixture's clock
  // and notifier.
  auto model = AppModel::create(AppModel::Parts{nullptr, error, clock_, notifier_});
  holdToasts(*model);
  return model;
}

} // namespace tdw::app::testing
