#pragma once

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Reader;
class SessionShared;
class WriterChannel;

// Reads server messages until the session is found closed (a clean end) or a
// step fails (VncError thrown). Each FramebufferUpdate is timed, announced
// with `frameReady` when none is pending and answered with an incremental
// update request, of which at most one waits in the writer channel.
boost::asio::awaitable<void> read_loop(Reader& reader, SessionShared& shared, WriterChannel& channel);

} // namespace tdw::vnc
