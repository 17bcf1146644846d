/*
 * Builds VncError values. Each factory sets the kind, a detail text and the German message shown
 * to the user. io maps an error code to its message through io_message, which falls back to
 * error_text.
 */
#include "vnc/error.h"

#include <cerrno>
#include <string>
#include <utility>

#include <boost/asio/error.hpp>

#include "error_text.h"

namespace tdw::vnc {

namespace {

// Goes through system_error_number so that the code can be compared with errno constants such as
// ECONNREFUSED.
bool is_system(const boost::system::error_code& code, int value) { return system_error_number(code) == value; }

// The failures that read differently when the peer is a VNC server; every
// other code reads as error_text says.
std::string io_message(const boost::system::error_code& code) {
  if (is_system(code, ECONNREFUSED)) {
    return "Verbindung abgelehnt – läuft dort ein VNC-Server?";
  }
  if (is_system(code, ETIMEDOUT)) {
    return "Zeitüberschreitung beim Verbinden";
  }
  // End of stream and the host-not-found codes are compared as asio error codes directly.
  if (code == boost::asio::error::eof) {
    return "Verbindung vom Server geschlossen";
  }
  if (is_system(code, ECONNRESET)) {
    return "Verbindung vom Server zurückgesetzt";
  }
  if (code == boost::asio::error::host_not_found || code == boost::asio::error::host_not_found_try_again) {
    return "Hostname nicht gefunden";
  }
  return error_text(code);
}

} // namespace

VncError::VncError(VncErrorKind kind, std::string detail, std::string message)
    : kind_(kind), detail_(std::move(detail)), message_(std::move(message)) {}

// The detail keeps Boost's own description from code.message(), while the message is German. The
// code is stored so io_code can return it.
VncError VncError::io(boost::system::error_code code) {
  VncError e(VncErrorKind::Io, code.message(), io_message(code));
  e.code_ = code;
  return e;
}

// This and send_queue_full share the user's text; only their detail tells them apart.
VncError VncError::io_write_zero() {
  return VncError(VncErrorKind::Io, "write zero", "Der Server nimmt keine Daten mehr an");
}

VncError VncError::send_queue_full() {
  return VncError(VncErrorKind::Io, "send queue full", "Der Server nimmt keine Daten mehr an");
}

// The detail is the bare text; the message adds the "Protokollfehler: " prefix.
VncError VncError::protocol(std::string text) {
  std::string message = "Protokollfehler: " + text;
  return VncError(VncErrorKind::Protocol, std::move(text), std::move(message));
}

// An empty reason gives just "Anmeldung fehlgeschlagen", with no colon.
VncError VncError::auth(std::string text) {
  std::string message = "Anmeldung fehlgeschlagen";
  if (!text.empty()) {
    message += ": " + text;
  }
  return VncError(VncErrorKind::Auth, std::move(text), std::move(message));
}

VncError VncError::need_credentials(bool needs_username) {
  VncError e(VncErrorKind::NeedCredentials, {}, "Zugangsdaten erforderlich");
  e.needs_username_ = needs_username;
  return e;
}

// Other shows the same text as both its detail and its message.
VncError VncError::other(std::string text) {
  std::string message = text;
  return VncError(VncErrorKind::Other, std::move(text), std::move(message));
}

// The server's reason is kept in the detail only; the user sees the fixed text.
VncError VncError::blocked(std::string server_reason) {
  return VncError(VncErrorKind::Blocked, std::move(server_reason),
                  "Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend.");
}

} // namespace tdw::vnc
