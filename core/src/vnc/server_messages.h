#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "vnc/rect_target.h"

namespace tdw::vnc {

class Decoders;
class Reader;

// What the server-message reader needs beyond the rectangle target. Every
// call comes from the reading coroutine; none may wait for the network.
class MessageTarget : public RectTarget {
public:
  // Asked before each message: false ends the reading.
  virtual bool keep_reading() = 0;
  // A FramebufferUpdate header arrived.
  virtual void update_started() = 0;
  // A FramebufferUpdate was read whole, all of its rectangles carried out.
  virtual void update_finished() = 0;
  virtual void bell() = 0;
  // ServerCutText, turned into text (UTF-8 when valid, else Latin-1).
  virtual void clipboard(std::string text) = 0;
};

// Reads server messages and carries them out until keep_reading() answers
// false. Throws VncError: Protocol "unbekannte Server-Nachricht <type>",
// "Zwischenablage zu groß" for a clipboard over 10 MiB, and every error of
// the reader and the rectangle decoders.
boost::asio::awaitable<void> read_server_messages(Reader& reader, MessageTarget& target, Decoders& decoders);

} // namespace tdw::vnc
