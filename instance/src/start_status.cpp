#include "instance/start_status.h"

#include <cstdlib>

namespace tdw::instance {
namespace {

// "NAME=value" of a variable that is set and not empty; "" otherwise. A
// display's name is plain ASCII; any other byte (a control character that
// would reach the terminal among them) shows as "?".
std::string setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return {};
  std::string shown = std::string(name) + "=";
  for (const char* c = value; *c != '\0'; ++c) shown += (*c > ' ' && *c < 0x7F) ? *c : '?';
  return shown;
}

} // namespace

std::string noGraphicalSessionText() {
  std::string named;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const std::string set = setting(variable);
    if (set.empty()) continue;
    named += (named.empty() ? "" : ", ") + set;
  }
  if (named.empty()) return "Tidewell kann nicht starten: keine grafische Sitzung (DISPLAY ist nicht gesetzt).";
  return "Tidewell kann die grafische Sitzung nicht öffnen (" + named + ").";
}

} // namespace tdw::instance
