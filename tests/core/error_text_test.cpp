// The German text of a failed call's error code, whichever library's
// category the code comes in.

#include "error_text.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>

namespace tdw {
namespace {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

// Each case pairs an error code with the exact German text expected. The codes come from Asio,
// Beast HTTP, Beast core, Asio SSL, the generic and system categories and OpenSSL packed reason
// codes, so one table covers every category. Codes without a text of their own fall back to a text
// that carries the raw number, as the EL2HLT, SSL_R_BAD_LENGTH and need_more rows show.
TEST(ErrorText, EveryCategoryReadsInGerman) {
  const struct {
    error_code code;
    const char* text;
  } cases[] = {
      {net::error::connection_refused, "Verbindung abgelehnt"},
      {{ECONNRESET, boost::system::generic_category()}, "Verbindung von der Gegenstelle zurückgesetzt"},
      {error_code(std::error_code(EPIPE, std::system_category())), "Verbindung unterbrochen"},
      {{EL2HLT, boost::system::system_category()}, "Systemfehler (Code 51)"},
      {net::error::eof, "Verbindung von der Gegenstelle geschlossen"},
      {net::error::host_not_found, "Hostname nicht gefunden"},
      {net::error::host_not_found_try_again, "Hostname vorübergehend nicht auflösbar"},
      {net::error::service_not_found, "Port unbekannt"},
      {bhttp::error::end_of_stream, "Verbindung von der Gegenstelle geschlossen"},
      {bhttp::error::partial_message, "HTTP-Nachricht unvollständig"},
      {bhttp::error::bad_field, "Ungültige HTTP-Nachricht"},
      {boost::beast::error::timeout, "Zeitüberschreitung"},
      {net::ssl::error::stream_truncated, "TLS-Verbindung unerwartet beendet"},
      {{static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER)), net::error::get_ssl_category()},
       "Die Gegenstelle spricht kein TLS"},
      {{static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_BAD_LENGTH)), net::error::get_ssl_category()},
       "TLS-Fehler (OpenSSL-Code 0A00010F)"},
      {bhttp::error::need_more, "Unerwarteter Fehler (beast.http 3)"},
  };
  for (const auto& c : cases) {
    // The code's own message is streamed as failure context, so a mismatch shows which case broke.
    EXPECT_EQ(error_text(c.code), c.text) << c.code.message();
    // The same code, converted to std::error_code, must give the same text as the Boost form.
    EXPECT_EQ(error_text(static_cast<std::error_code>(c.code)), c.text) << c.code.message();
  }
}

} // namespace
} // namespace tdw
