#include "model/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tdw::app {
namespace {

// Lives on the main thread for the whole process: the target of every post.
QObject* mainThreadTarget() {
  static QObject* target = [] {
    auto* object = new QObject; // never deleted: results may still arrive at exit
    object->moveToThread(QCoreApplication::instance()->thread());
    return object;
  }();
  return target;
}

} // namespace

bindings::Executor mainThreadExecutor() {
  QObject* target = mainThreadTarget();
  return [target](bindings::Job job) {
    QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
  };
}

} // namespace tdw::app
