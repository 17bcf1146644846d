#pragma once

// The thread on which the viewers do the work on their pictures that must
// not hold up the main thread: taking a frame from the core, whose hand-over
// buffer may be new, and making the memory for a larger picture. Jobs run one
// after another, in the order they were given. A job that throws ends
// itself, never the thread or the process.

#include "tidewell/result.h"

namespace tdw::app {

// Runs each job on the picture worker. Safe on any thread.
bindings::Executor pictureWorker();

} // namespace tdw::app
