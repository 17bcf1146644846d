#pragma once

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Reader;
class SessionShared;
class WriterChannel;

// Reads server messages until the session is found closed (a clean end) or a
// step fails (VncError thrown). Each FramebufferUpdate is timed, answered
// with one incremental update request and announced with `frameReady` when
// none is pending.
boost::asio::awaitable<void> read_loop(Reader& reader, SessionShared& shared, WriterChannel& channel);

} // namespace tdw::vnc
