/*
 * Checks the core's plain records and errors: the values Settings::defaults() starts with, when a
 * DeviceMeta counts as default, and the stored-text forms of enums and device keys. It also checks
 * the German display text of every CoreError kind and its conversions from I/O, errno and HTTP
 * failures.
 */
#include "error.h"
#include "models.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include <cerrno>

namespace tdw {
namespace {

TEST(Records, SettingsDefaults) {
  const Settings s = Settings::defaults();
  EXPECT_EQ(s.probe_ports, (std::vector<Port>{22, 80, 443, 3389, 5900, 5901, 8080, 8443, 9090}));
  EXPECT_EQ(s.vnc_quality, 7);
  EXPECT_TRUE(s.ssh_accept_new_host_keys);
  EXPECT_TRUE(s.vnc_command_as_ctrl);
  EXPECT_TRUE(s.vnc_scale_to_fit);
  EXPECT_EQ(s.refresh_interval_secs, 10u);
  EXPECT_EQ(s.terminal, TerminalApp::Terminal);
  EXPECT_EQ(s.default_action, ConnectKind::Ssh);
}

// Setting a field to an empty or blank value still makes the meta non-default. is_default
// therefore tests whether a field is set at all, not whether its text is blank.
TEST(Records, DeviceMetaDefaultOnlyWhenEveryFieldIs) {
  EXPECT_TRUE(DeviceMeta{}.is_default());
  DeviceMeta empty_alias;
  empty_alias.alias = "";
  EXPECT_FALSE(empty_alias.is_default());
  DeviceMeta favourite;
  favourite.favorite = true;
  EXPECT_FALSE(favourite.is_default());
  DeviceMeta spaces;
  spaces.notes = "  ";
  EXPECT_FALSE(spaces.is_default());
}

// Every ConnectKind must survive stored_text and back unchanged. A lowercase "builtin" is not
// accepted as a VncHandler and gives nullopt.
TEST(Records, StoredTextsRoundTrip) {
  for (auto k : {ConnectKind::Ssh, ConnectKind::Vnc, ConnectKind::Rdp, ConnectKind::Web, ConnectKind::Sftp})
    EXPECT_EQ(connect_kind_from_stored(stored_text(k)), k);
  EXPECT_STREQ(stored_text(TerminalApp::ITerm), "ITerm");
  EXPECT_STREQ(stored_text(VncHandler::ScreenSharing), "ScreenSharing");
  EXPECT_EQ(terminal_app_from_stored("Custom"), TerminalApp::Custom);
  EXPECT_EQ(vnc_handler_from_stored("builtin"), std::nullopt);
  EXPECT_EQ(device_key("kunden", 42), "kunden/42");
  // The largest uint64 node id is printed in full, with no sign and no truncation.
  EXPECT_EQ(device_key("local", 18446744073709551615u), "local/18446744073709551615");
}

// Unauthorized ignores its detail and always shows a fixed message, while launch errors show their
// detail with no prefix. what() must return the same text as message().
TEST(CoreError, DisplayTexts) {
  const struct {
    CoreError error;
    const char* want;
  } cases[] = {
      {CoreError::config("JSON: kaputt"), "JSON: kaputt"},
      {CoreError::tailscale("x"), "Tailscale: x"},
      {CoreError::api("x"), "Headscale-API: x"},
      {CoreError(ErrorKind::Unauthorized, "ignored"), "API-Key ungültig oder abgelaufen (401)"},
      {CoreError::network("x"), "Netzwerkfehler: x"},
      {CoreError::keychain("x"), "Schlüsselbund: x"},
      {CoreError::launch("x"), "x"},
      {CoreError::not_found("Gerät kunden/7"), "Nicht gefunden: Gerät kunden/7"},
      {CoreError::vnc("x"), "VNC: x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.want);
    EXPECT_STREQ(c.error.what(), c.want);
  }
}

// I/O and errno codes become German text with the numeric code appended, and EACCES maps to the
// Config kind. HTTP failures are prefixed by kind: Timeout replaces the detail with a fixed text,
// Connect wraps it in parentheses, Decode counts as an API error, and Other passes the detail
// through.
TEST(CoreError, Conversions) {
  EXPECT_EQ(CoreError::from_io_error(std::make_error_code(std::errc::no_such_file_or_directory)).message(),
            "Datei oder Ordner nicht gefunden (Code 2)");
  EXPECT_EQ(CoreError::from_io_error(std::error_code(ENOSPC, std::system_category())).message(),
            "Kein Speicherplatz mehr frei (Code 28)");
  EXPECT_EQ(CoreError::from_errno(EACCES).kind(), ErrorKind::Config);
  EXPECT_EQ(CoreError::from_errno(EL2HLT).message(), "Systemfehler (Code 51)");
  // A code of another kind carried as a standard one reads in German too.
  EXPECT_EQ(CoreError::from_io_error(std::error_code(boost::asio::error::make_error_code(boost::asio::error::eof)))
                .message(),
            "Verbindung von der Gegenstelle geschlossen");
  EXPECT_EQ(CoreError::from_http_error(HttpFailure::Timeout, "connect timed out").message(),
            "Netzwerkfehler: Zeitüberschreitung");
  EXPECT_EQ(CoreError::from_http_error(HttpFailure::Connect, "Verbindung abgelehnt").message(),
            "Netzwerkfehler: Server nicht erreichbar (Verbindung abgelehnt)");
  EXPECT_EQ(CoreError::from_http_error(HttpFailure::Decode, "bad gzip").message(),
            "Headscale-API: Unerwartete Antwort: bad gzip");
  EXPECT_EQ(CoreError::from_http_error(HttpFailure::Other, "invalid header").message(),
            "Netzwerkfehler: invalid header");
}

} // namespace
} // namespace tdw
