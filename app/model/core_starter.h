#pragma once

// Makes the real core on a thread of its own, so that the application's
// windows can appear while the core starts, and hands the result to the
// main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "model/app_model.h"

namespace tdw::app {

class CoreStarter final {
 public:
  using Make = std::function<AppModel::CoreStart()>;
  using Ready = std::function<void(AppModel::CoreStart)>;

  // Starts making the core at once. Needs no application object.
  explicit CoreStarter(Make make = &AppModel::startRealCore);
  // Waits for the thread to end.
  ~CoreStarter();
  CoreStarter(const CoreStarter&) = delete;
  CoreStarter& operator=(const CoreStarter&) = delete;

  // On the main thread, once the application object exists: `ready` gets
  // the result on the main thread, at once when it is already there, else
  // on a later turn of the event loop. Nothing runs once `context` is gone.
  // Called at most once.
  void whenReady(QObject& context, Ready ready);

 private:
  void finished(AppModel::CoreStart start);
  void deliver();

  std::mutex mutex_;
  std::optional<AppModel::CoreStart> result_;
  // Set by whenReady; the thread posts to `receiver_` once both are there.
  std::unique_ptr<QObject> receiver_;
  QPointer<QObject> context_;
  Ready ready_;
  std::thread thread_;
};

} // namespace tdw::app
