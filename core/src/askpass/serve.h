#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tdw::askpass {

// The broker's answer to one request line (answer_request).
using Answer = std::function<std::string(std::string_view line)>;

// Accepts connections until the acceptor is closed and answers each on a
// task of its own. Only connections from the broker's own user are served.
boost::asio::awaitable<void> accept_loop(std::shared_ptr<boost::asio::local::stream_protocol::acceptor> acceptor,
                                         Answer answer);

} // namespace tdw::askpass
