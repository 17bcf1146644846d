#include "vnc/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <boost/asio/error.hpp>

namespace tdw::vnc {
namespace {

// What the viewer's card says when the connection fails: German for the
// failures a user meets, and the number for the rest, never the system's
// English text. A VNC server refusing, timing out, closing or resetting gets
// words of its own; the rest reads as the shared table says.
TEST(VncErrorText, IoErrorsReadInGerman) {
  namespace error = boost::asio::error;
  struct Case {
    boost::system::error_code code;
    const char* text;
  };
  const Case cases[] = {
      {error::connection_refused, "Verbindung abgelehnt – läuft dort ein VNC-Server?"},
      {error::timed_out, "Zeitüberschreitung beim Verbinden"},
      {error::eof, "Verbindung vom Server geschlossen"},
      {error::connection_reset, "Verbindung vom Server zurückgesetzt"},
      {error::broken_pipe, "Verbindung unterbrochen"},
      {error::host_unreachable, "Host nicht erreichbar"},
      {error::network_unreachable, "Netzwerk nicht erreichbar"},
      {{EHOSTDOWN, boost::system::system_category()}, "Host ist ausgefallen"},
      {{EADDRNOTAVAIL, boost::system::system_category()}, "Adresse nicht verfügbar"},
      {{ECONNRESET, boost::system::generic_category()}, "Verbindung vom Server zurückgesetzt"},
      {error::host_not_found, "Hostname nicht gefunden"},
      {error::host_not_found_try_again, "Hostname nicht gefunden"},
      {{ECONNREFUSED, boost::system::generic_category()}, "Verbindung abgelehnt – läuft dort ein VNC-Server?"},
      {{ECONNABORTED, boost::system::system_category()}, "Verbindung abgebrochen"},
      {{EPROTO, boost::system::system_category()}, "Protokollfehler"},
      {{EL2HLT, boost::system::system_category()}, "Systemfehler (Code 51)"},
      {error::service_not_found, "Port unbekannt"},
  };
  for (const Case& c : cases) {
    const VncError e = VncError::io(c.code);
    EXPECT_EQ(e.message(), c.text) << c.code.message();
    EXPECT_EQ(e.kind(), VncErrorKind::Io);
    EXPECT_EQ(e.io_code(), c.code);
  }
}

} // namespace
} // namespace tdw::vnc
