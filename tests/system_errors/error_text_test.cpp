// The German texts of the system's error numbers, with and without the
// number, and the text of a number that has none of its own.

#include "system_errors/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tdw::system_errors {
namespace {

TEST(SystemErrorText, KnownNumbersReadInGerman) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {ECONNREFUSED, "Verbindung abgelehnt"},
      {ECONNRESET, "Verbindung von der Gegenstelle zurückgesetzt"},
      {ENOSPC, "Kein Speicherplatz mehr frei"},
      {EACCES, "Keine Berechtigung"},
      {ENOENT, "Datei oder Ordner nicht gefunden"},
      {EROFS, "Dateisystem ist schreibgeschützt"},
      {EWOULDBLOCK, "Ressource vorübergehend nicht verfügbar"},
      {ENOTSUP, "Vorgang nicht unterstützt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.code), c.text) << c.code;
    EXPECT_EQ(describe_with_code(c.code), std::string(c.text) + " (Code " + std::to_string(c.code) + ")");
  }
}

TEST(SystemErrorText, OtherNumbersReadAsANumber) {
  for (int code : {0, EL2HLT, 4095, -1}) {
    const std::string text = "Systemfehler (Code " + std::to_string(code) + ")";
    EXPECT_EQ(describe(code), text);
    EXPECT_EQ(describe_with_code(code), text);
  }
}

} // namespace
} // namespace tdw::system_errors
