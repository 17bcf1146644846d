#include "model/main_thread.h"

#include <QCoreApplication>
#include <QEvent>

#include "model/hand_over.h"

namespace tdw::app {
namespace {

// One job on its way to the main thread. The poster builds it whole before
// it is posted, so the event's own address marks the hand-over.
class JobEvent final : public QEvent {
 public:
  static Type kind() {
    static const auto type = static_cast<Type>(QEvent::registerEventType());
    return type;
  }

  explicit JobEvent(bindings::Job job) : QEvent(kind()), job_(std::move(job)) {}
  // An event still queued when the application ends is deleted unrun.
  ~JobEvent() override { TDW_HAND_OVER_ACQUIRE(this); }

  void run() { job_(); }

 private:
  bindings::Job job_;
};

// Runs the jobs posted to it.
class JobTarget final : public QObject {
 public:
  bool event(QEvent* event) override {
    // Before anything of the event is read: its poster may be another thread.
    TDW_HAND_OVER_ACQUIRE(event);
    if (event->type() != JobEvent::kind()) return QObject::event(event);
    static_cast<JobEvent*>(event)->run();
    return true;
  }
};

// Lives on the main thread for the whole process: the target of every post.
QObject* mainThreadTarget() {
  static QObject* target = [] {
    auto* object = new JobTarget; // never deleted: results may still arrive at exit
    object->moveToThread(QCoreApplication::instance()->thread());
    return object;
  }();
  return target;
}

} // namespace

bindings::Executor mainThreadExecutor() {
  QObject* target = mainThreadTarget();
  return [target](bindings::Job job) {
    auto* event = new JobEvent(std::move(job));
    TDW_HAND_OVER_RELEASE(event);
    QCoreApplication::postEvent(target, event); // takes the event
  };
}

} // namespace tdw::app
