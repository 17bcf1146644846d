#pragma once

#include <boost/asio/io_context.hpp>

namespace tdw {

// The process's one worker pool: an I/O context driven by exactly three
// threads named "tdw-core". Built on the first call (concurrent first callers
// wait for that one build) and never shut down: it ends with the process.
// Nothing that runs on it may block its threads.
boost::asio::io_context& rt();

// Starts a detached thread named `name` (at most 15 characters) that runs
// `io` until the process ends; a handler that throws does not end it. `pool`
// marks it as one of the pool's threads (on_pool_thread).
void start_worker(boost::asio::io_context& io, const char* name, bool pool);

// Whether the calling thread is one of the pool's threads.
bool on_pool_thread();

} // namespace tdw
