/*
 * Builds CoreError values and their German display text. The constructor clears the detail for
 * Unauthorized, whose text is fixed, and composes the display text once from kind and detail. The
 * factories map errno values, std::error_code values and HTTP failures onto kinds: system codes go
 * through the errno texts, other codes through error_text, and every one of these ends as Config,
 * Network or Api.
 */
#include "error.h"

#include "error_text.h"
#include "system_errors/error_text.h"

namespace tdw {
namespace {

std::string display_text(ErrorKind kind, const std::string& detail) {
  switch (kind) {
    case ErrorKind::Config: return detail;
    case ErrorKind::Tailscale: return "Tailscale: " + detail;
    case ErrorKind::Api: return "Headscale-API: " + detail;
    case ErrorKind::Unauthorized: return "API-Key ungültig oder abgelaufen (401)";
    case ErrorKind::Network: return "Netzwerkfehler: " + detail;
    case ErrorKind::Keychain: return "Schlüsselbund: " + detail;
    case ErrorKind::Launch: return detail;
    case ErrorKind::NotFound: return "Nicht gefunden: " + detail;
    case ErrorKind::Vnc: return "VNC: " + detail;
  }
  // Reached only for a value outside the enumerators, e.g. one cast from a number; the detail then
  // shows on its own.
  return detail;
}

} // namespace

CoreError::CoreError(ErrorKind kind, std::string detail)
    : kind_(kind),
      detail_(kind == ErrorKind::Unauthorized ? std::string() : std::move(detail)),
      display_(display_text(kind_, detail_)) {}

CoreError CoreError::from_errno(int errno_value) {
  return config(system_errors::describe_with_code(errno_value));
}

CoreError CoreError::from_io_error(const std::error_code& code) {
  // System and generic codes take the errno text with its code number; any other category goes
  // through error_text.
  if (is_system_error(code)) return from_errno(code.value());
  return config(error_text(code));
}

CoreError CoreError::from_io_error(const std::system_error& error) {
  return from_io_error(error.code());
}

CoreError CoreError::from_http_error(HttpFailure failure, const std::string& description) {
  switch (failure) {
    case HttpFailure::Timeout: return network("Zeitüberschreitung");
    case HttpFailure::Connect: return network("Server nicht erreichbar (" + description + ")");
    case HttpFailure::Decode: return api("Unerwartete Antwort: " + description);
    // Other falls through, so its description shows as a plain network error.
    case HttpFailure::Other: break;
  }
  return network(description);
}

} // namespace tdw
