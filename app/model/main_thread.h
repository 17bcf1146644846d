#pragma once

// Hands the bindings' completions to the Qt main thread, and guards a
// continuation with the QObject it works on: when that object is gone by the
// time the result arrives, the continuation is dropped.

#include <QObject>
#include <QPointer>
#include <utility>

#include "tidewell/result.h"

namespace tdw::app {

// Posts each job to the main thread's event loop. Safe to call from any
// thread; the job sees everything the posting thread did before the post
// (ThreadSanitizer is told so too, see model/hand_over.h).
bindings::Executor mainThreadExecutor();

// A completion that runs `then(result)` only while `guard` still exists.
template <class T, class F>
bindings::Completion<T> guarded(QObject* guard, F then) {
  return [guard = QPointer<QObject>(guard), then = std::move(then)](bindings::Result<T> result) mutable {
    if (guard) then(std::move(result));
  };
}

} // namespace tdw::app
