#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <memory>

#include "askpass/askpass.h"

namespace tdw::askpass {

// Accepts connections until the process ends and answers each on a task of
// its own. Only connections from the broker's own user are served.
boost::asio::awaitable<void> accept_loop(std::shared_ptr<boost::asio::local::stream_protocol::acceptor> acceptor,
                                         Askpass broker);

} // namespace tdw::askpass
