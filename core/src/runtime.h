#pragma once

#include <boost/asio/io_context.hpp>

namespace tdw {

// The process's one worker pool: an I/O context driven by exactly three
// threads named "tdw-core". Built on the first call (concurrent first callers
// wait for that one build) and never shut down: it ends with the process.
// Nothing that runs on it may block its threads.
boost::asio::io_context& rt();

// Whether the calling thread is one of the pool's threads.
bool on_pool_thread();

} // namespace tdw
