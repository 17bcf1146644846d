#include "vnc/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <boost/asio/error.hpp>

namespace tdw::vnc {
namespace {

// What the viewer's card says when the connection fails: German for the
// failures a user meets, and the number for the rest, never the system's
// English text.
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
      {{ECONNABORTED, boost::system::system_category()}, "Netzwerkfehler (Code 103)"},
      {{EPROTO, boost::system::system_category()}, "Netzwerkfehler (Code 71)"},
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
