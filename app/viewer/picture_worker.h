#pragma once

// The threads on which the viewers do the work on their pictures that must
// not hold up the main thread: taking a frame from the core, whose hand-over
// buffer may be new, and making the memory for a larger picture beside it.
// Each runs its jobs one after another, in the order they were given, and
// lives as long as the process, so that no job has a thread to wait for when
// the process ends. A job that throws ends itself, never the thread or the
// process.

#include "tidewell/result.h"

namespace tdw::app {

// Runs each job on the picture worker. Safe on any thread.
bindings::Executor pictureWorker();

// Runs each job on a second thread, for work a picture worker's job hands
// off to do beside its own (making the memory of a larger picture while the
// frame is taken). Safe on any thread; throws std::system_error when the
// thread cannot be started.
bindings::Executor pictureHelper();

} // namespace tdw::app
