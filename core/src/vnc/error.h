#pragma once

#include <exception>
#include <string>

#include <boost/system/error_code.hpp>

namespace tdw::vnc {

enum class VncErrorKind { Io, Protocol, Auth, NeedCredentials, Other, Blocked };

// The error of every step of a VNC session: connecting, the handshake, the
// server-message loop and the rectangle decoders. It is thrown inside the VNC
// client and never leaves it: its display text becomes the reason of the
// session's final `disconnected` event.
class VncError : public std::exception {
public:
  // An I/O failure, shown in German: refused, timed out, closed or reset by
  // the server and host name not found have texts of their own; every other
  // code reads as error_text (error_text.h) says, a system error number
  // without a text "Systemfehler (Code {value})".
  static VncError io(boost::system::error_code code);
  // A write that accepted no bytes.
  static VncError io_write_zero();
  // The server has not taken the client's messages for so long that the
  // queue for them is full.
  static VncError send_queue_full();
  static VncError protocol(std::string text);
  // Authentication refused; the server's reason may be empty.
  static VncError auth(std::string text);
  // Credentials the configuration lacks; `needs_username` when a user name is
  // needed as well as a password.
  static VncError need_credentials(bool needs_username);
  static VncError other(std::string text);
  // The server turns this computer away for a while after too many
  // connections that never logged in; `server_reason` is its own text.
  static VncError blocked(std::string server_reason);

  VncErrorKind kind() const noexcept { return kind_; }
  // The carried text (Protocol, Auth, Other, Blocked; for Io the error's
  // description).
  const std::string& detail() const noexcept { return detail_; }
  // The I/O error of an Io error, empty for the other kinds.
  const boost::system::error_code& io_code() const noexcept { return code_; }
  bool needs_username() const noexcept { return needs_username_; }
  // The German text shown to the user.
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  VncError(VncErrorKind kind, std::string detail, std::string message);

  VncErrorKind kind_;
  std::string detail_;
  std::string message_;
  boost::system::error_code code_;
  bool needs_username_ = false;
};

} // namespace tdw::vnc
