#include "vnc/error.h"

#include <cerrno>
#include <string>
#include <utility>

#include <boost/asio/error.hpp>

namespace tdw::vnc {

namespace {

// Connection failures the system reports by number, in German.
struct SystemText {
  int value;
  const char* text;
};
constexpr SystemText kSystemTexts[] = {
    {ECONNRESET, "Verbindung vom Server zurückgesetzt"},
    {EPIPE, "Verbindung unterbrochen"},
    {EHOSTUNREACH, "Host nicht erreichbar"},
    {ENETUNREACH, "Netzwerk nicht erreichbar"},
    {EHOSTDOWN, "Host ist ausgefallen"},
    {EADDRNOTAVAIL, "Adresse nicht verfügbar"},
};

bool is_system_error(const boost::system::error_code& code) {
  return code.category() == boost::system::system_category() || code.category() == boost::system::generic_category();
}

std::string io_message(const boost::system::error_code& code) {
  if (code == boost::asio::error::connection_refused) {
    return "Verbindung abgelehnt – läuft dort ein VNC-Server?";
  }
  if (code == boost::asio::error::timed_out) {
    return "Zeitüberschreitung beim Verbinden";
  }
  if (code == boost::asio::error::eof) {
    return "Verbindung vom Server geschlossen";
  }
  if (code == boost::asio::error::host_not_found || code == boost::asio::error::host_not_found_try_again) {
    return "Hostname nicht gefunden";
  }
  if (is_system_error(code)) {
    for (const SystemText& known : kSystemTexts) {
      if (code.value() == known.value) return known.text;
    }
  }
  // The system's own text is English; its number still tells an expert
  // what happened.
  return "Netzwerkfehler (Code " + std::to_string(code.value()) + ")";
}

} // namespace

VncError::VncError(VncErrorKind kind, std::string detail, std::string message)
    : kind_(kind), detail_(std::move(detail)), message_(std::move(message)) {}

VncError VncError::io(boost::system::error_code code) {
  VncError e(VncErrorKind::Io, code.message(), io_message(code));
  e.code_ = code;
  return e;
}

VncError VncError::io_write_zero() {
  return VncError(VncErrorKind::Io, "write zero", "Der Server nimmt keine Daten mehr an");
}

VncError VncError::send_queue_full() {
  return VncError(VncErrorKind::Io, "send queue full", "Der Server nimmt keine Daten mehr an");
}

VncError VncError::protocol(std::string text) {
  std::string message = "Protokollfehler: " + text;
  return VncError(VncErrorKind::Protocol, std::move(text), std::move(message));
}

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

VncError VncError::other(std::string text) {
  std::string message = text;
  return VncError(VncErrorKind::Other, std::move(text), std::move(message));
}

VncError VncError::blocked(std::string server_reason) {
  return VncError(VncErrorKind::Blocked, std::move(server_reason),
                  "Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend.");
}

} // namespace tdw::vnc
