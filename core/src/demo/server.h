#pragma once

// The fake Headscale REST server of demo mode: HTTP/1.1 on 127.0.0.1, one
// request per connection, compact JSON answers, no authentication.

#include <boost/asio/io_context.hpp>
#include <string>

#include "demo/request.h"

namespace tdw::demo {

class Demo {
 public:
  // Listens on a free port of 127.0.0.1, starts accepting on `pool` and
  // returns the base URL "http://127.0.0.1:{port}". The server runs until
  // the process ends. Throws CoreError (Config) when the socket cannot be
  // opened, bound or read back.
  static std::string start(boost::asio::io_context& pool);
  static std::string start(boost::asio::io_context& pool, const Limits& limits);
};

} // namespace tdw::demo
