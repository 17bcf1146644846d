/*
 * Translates error codes from the system, Asio, Beast and OpenSSL into German texts for the user.
 * A code of the system or generic category goes to the errno texts. Any other code goes to
 * library_text, which tests the library categories one after another; each table returns a text
 * for the codes it knows and an empty string for the rest. Callers turn an empty string into a
 * text naming the category and the value. Boost and standard codes convert into each other, so
 * both overloads of error_text reach the same tables.
 */
#include "error_text.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>

#include "system_errors/error_text.h"

namespace tdw {
namespace {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;

std::string misc_text(int value) {
  switch (static_cast<net::error::misc_errors>(value)) {
  case net::error::eof: return "Verbindung von der Gegenstelle geschlossen";
  case net::error::already_open: return "Bereits geöffnet";
  case net::error::not_found: return "Nicht gefunden";
  case net::error::fd_set_failure: return "Zu viele offene Dateien";
  }
  // Any value without a case, here and in the other tables, gives an empty text, so the caller
  // falls back to the category and value.
  return {};
}

std::string netdb_text(int value) {
  switch (static_cast<net::error::netdb_errors>(value)) {
  case net::error::host_not_found: return "Hostname nicht gefunden";
  case net::error::host_not_found_try_again: return "Hostname vorübergehend nicht auflösbar";
  case net::error::no_data: return "Zum Hostnamen gibt es keine Adresse";
  case net::error::no_recovery: return "Namensauflösung fehlgeschlagen";
  }
  return {};
}

std::string addrinfo_text(int value) {
  switch (static_cast<net::error::addrinfo_errors>(value)) {
  case net::error::service_not_found: return "Port unbekannt";
  case net::error::socket_type_not_supported: return "Verbindungsart nicht unterstützt";
  }
  return {};
}

std::string http_text(int value) {
  switch (static_cast<bhttp::error>(value)) {
  case bhttp::error::end_of_stream: return "Verbindung von der Gegenstelle geschlossen";
  case bhttp::error::partial_message:
  case bhttp::error::short_read: return "HTTP-Nachricht unvollständig";
  case bhttp::error::buffer_overflow:
  case bhttp::error::header_limit: return "HTTP-Kopfzeilen zu groß";
  case bhttp::error::body_limit: return "HTTP-Nachricht zu groß";
  // An allocation failure inside the HTTP parser reads like the system's out-of-memory error.
  case bhttp::error::bad_alloc: return system_errors::describe(ENOMEM);
  case bhttp::error::bad_line_ending:
  case bhttp::error::bad_method:
  case bhttp::error::bad_target:
  case bhttp::error::bad_version:
  case bhttp::error::bad_status:
  case bhttp::error::bad_reason:
  case bhttp::error::bad_field:
  case bhttp::error::bad_value:
  case bhttp::error::bad_content_length:
  case bhttp::error::bad_transfer_encoding:
  case bhttp::error::bad_chunk:
  case bhttp::error::bad_chunk_extension:
  case bhttp::error::bad_obs_fold:
  case bhttp::error::multiple_content_length:
  case bhttp::error::unexpected_body: return "Ungültige HTTP-Nachricht";
  case bhttp::error::need_more:
  case bhttp::error::need_buffer:
  case bhttp::error::end_of_chunk:
  case bhttp::error::stale_parser: break; // the reader's own steps, no failure of the peer
  }
  return {};
}

std::string tls_stream_text(int value) {
  switch (static_cast<net::ssl::error::stream_errors>(value)) {
  case net::ssl::error::stream_truncated: return "TLS-Verbindung unerwartet beendet";
  case net::ssl::error::unspecified_system_error:
  case net::ssl::error::unexpected_result: break;
  }
  // The two cases broken out above have no useful text and fall through to the generic fallback
  // like unknown values.
  return {};
}

// An OpenSSL error: the usual ones in words, every other one by the number
// that `openssl errstr` explains.
std::string tls_library_text(int value) {
  // The code carries OpenSSL's packed error in an int; converting through unsigned int first keeps
  // its 32 bits instead of sign-extending a negative value into the upper half.
  const auto packed = static_cast<unsigned long>(static_cast<unsigned int>(value));
  // Only SSL-library reasons are mapped to words; errors from other OpenSSL libraries, e.g.
  // certificate parsing, always take the numbered form.
  if (ERR_GET_LIB(packed) == ERR_LIB_SSL) {
    switch (ERR_GET_REASON(packed)) {
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_UNKNOWN_PROTOCOL:
    case SSL_R_PACKET_LENGTH_TOO_LONG: return "Die Gegenstelle spricht kein TLS";
    case SSL_R_CERTIFICATE_VERIFY_FAILED: return "Zertifikat nicht vertrauenswürdig";
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION: return "Keine gemeinsame TLS-Version";
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
    case SSL_R_NO_SHARED_CIPHER: return "TLS-Aushandlung von der Gegenstelle abgelehnt";
    case SSL_R_UNEXPECTED_EOF_WHILE_READING: return "TLS-Verbindung unerwartet beendet";
    default: break;
    }
  }
  char code[16];
  // Eight upper-case hex digits with leading zeros, e.g. a packed value of 0x1A2B prints as
  // 00001A2B.
  std::snprintf(code, sizeof code, "%08lX", packed);
  return std::string("TLS-Fehler (OpenSSL-Code ") + code + ")";
}

// The text of a code of the libraries' own kinds; "" for any other.
std::string library_text(const boost::system::error_code& code) {
  const boost::system::error_category& category = code.category();
  const int value = code.value();
  if (category == net::error::get_misc_category()) return misc_text(value);
  if (category == net::error::get_netdb_category()) return netdb_text(value);
  if (category == net::error::get_addrinfo_category()) return addrinfo_text(value);
  // Beast's HTTP category is taken from one of its codes, since any code of the enum carries that
  // category.
  if (category == make_error_code(bhttp::error::end_of_stream).category()) return http_text(value);
  // Compared as a whole code rather than by category, so only Beast's timeout matches, and it
  // reads like the system's ETIMEDOUT text.
  if (code == boost::beast::error::timeout) return system_errors::describe(ETIMEDOUT);
  // The stream category is tested before the OpenSSL one; each holds codes of its own, so the
  // order only fixes which test runs first.
  if (category == net::ssl::error::get_stream_category()) return tls_stream_text(value);
  if (category == net::error::get_ssl_category()) return tls_library_text(value);
  return {};
}

std::string unexpected(const char* category, int value) {
  return "Unerwarteter Fehler (" + std::string(category) + " " + std::to_string(value) + ")";
}

} // namespace

bool is_system_error(const std::error_code& code) {
  return code.category() == std::system_category() || code.category() == std::generic_category();
}

int system_error_number(const boost::system::error_code& code) {
  // Boost's system and generic categories become the standard ones, and a
  // standard code that Boost only carries comes out as it went in.
  const auto standard = static_cast<std::error_code>(code);
  // Any other category gives 0, so a non-zero result always means a system error number.
  return is_system_error(standard) ? standard.value() : 0;
}

std::string error_text(const boost::system::error_code& code) {
  // A system code takes the errno text without going through the library tables.
  if (const int number = system_error_number(code); number != 0) return system_errors::describe(number);
  if (std::string text = library_text(code); !text.empty()) return text;
  const auto standard = static_cast<std::error_code>(code);
  // The fallback names the category as the standard code reports it and the raw value, so an
  // unknown code still points to its source.
  return unexpected(standard.category().name(), standard.value());
}

std::string error_text(const std::error_code& code) {
  // A system or generic code takes the errno text directly; anything else is turned back into a
  // Boost code so that the library tables can recognise it.
  if (is_system_error(code)) return system_errors::describe(code.value());
  // A Boost code carried as a standard one is Boost's again.
  if (std::string text = library_text(boost::system::error_code(code)); !text.empty()) return text;
  return unexpected(code.category().name(), code.value());
}

} // namespace tdw
