#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace tdw::vnc {

// Every session runs its coroutines and I/O objects on one strand of its
// session thread's context, so its own state needs no locks.
using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

} // namespace tdw::vnc
