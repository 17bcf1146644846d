#include "model/core_starter.h"

#include <QPointer>

#include "model/main_thread.h"

namespace tdw::app {

CoreStarter::CoreStarter(Make make)
    : thread_([this, make = std::move(make)] { finished(make()); }) {}

CoreStarter::~CoreStarter() {
  {
    // No post after this: the receiver goes with the starter.
    std::lock_guard lock(mutex_);
    receiver_.reset();
  }
  thread_.join();
}

void CoreStarter::whenReady(QObject& context, Ready ready) {
  std::unique_lock lock(mutex_);
  context_ = &context;
  ready_ = std::move(ready);
  if (result_) {
    lock.unlock();
    deliver();
    return;
  }
  // Created on the main thread, so posted calls run there.
  receiver_ = std::make_unique<QObject>();
}

void CoreStarter::finished(AppModel::CoreStart start) {
  std::lock_guard lock(mutex_);
  result_ = std::move(start);
  if (receiver_) {
    // The main thread's executor tells ThreadSanitizer about the hand-over;
    // the receiver, gone with the starter, keeps a late post from running.
    mainThreadExecutor()([this, receiver = QPointer<QObject>(receiver_.get())] {
      if (receiver) deliver();
    });
  }
}

void CoreStarter::deliver() {
  std::optional<AppModel::CoreStart> start;
  {
    std::lock_guard lock(mutex_);
    start.swap(result_);
  }
  if (!start || !context_ || !ready_) return;
  Ready ready = std::move(ready_);
  ready(std::move(*start));
}

} // namespace tdw::app
