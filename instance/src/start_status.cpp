/*
 * Turns the ways a start can fail into German lines for standard error. Paths and environment
 * values are filtered, so that no control character reaches a terminal. System error numbers are
 * worded by system_errors::describe_with_code. noLockText looks at the lock path itself with
 * lstat, to tell a missing file, a symbolic link and a file that cannot be opened apart.
 */
#include "instance/start_status.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "instance/protocol.h"
#include "system_errors/error_text.h"

namespace tdw::instance {
namespace {

// "NAME=value" of a variable that is set and not empty; "" otherwise. A
// display's name is plain ASCII; any other byte (a control character that
// would reach the terminal among them) shows as "?".
std::string setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return {};
  std::string shown = std::string(name) + "=";
  // Only '!' through '~' are kept. A space becomes '?', and so does every byte of a multibyte
  // character, whether char is signed or not.
  for (const char* c = value; *c != '\0'; ++c) shown += (*c > ' ' && *c < 0x7F) ? *c : '?';
  return shown;
}

// A path as the terminal may show it: no control character of it reaches
// the terminal.
std::string shownPath(const std::string& path) {
  std::string shown = path;
  for (char& c : shown) {
    // Unlike setting, this keeps spaces and bytes above 0x7F; only C0 controls and DEL are
    // replaced.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

} // namespace

std::string noGraphicalSessionText() {
  std::string named;
  // WAYLAND_DISPLAY comes first, and both are named when both are set, for example
  // "WAYLAND_DISPLAY=wayland-0, DISPLAY=:0".
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const std::string set = setting(variable);
    if (set.empty()) continue;
    named += (named.empty() ? "" : ", ") + set;
  }
  if (named.empty()) return "Tidewell kann nicht starten: keine grafische Sitzung (DISPLAY ist nicht gesetzt).";
  return "Tidewell kann die grafische Sitzung nicht öffnen (" + named + ").";
}

std::string noSocketReason(int error) {
  // 0 is what Listener::open reports when socketPathFor gives no path.
  if (error == 0) return "Es gibt keinen privaten Laufzeitordner.";
  if (error == ENAMETOOLONG) return "Der Pfad des Laufzeitordners ist für den Socket zu lang.";
  return "Der Socket lässt sich nicht anlegen (" + system_errors::describe_with_code(error) + ").";
}

std::string unreachableText(int error) {
  return "Tidewell läuft bereits, nimmt aber keine Aufträge anderer Starts an: " + noSocketReason(error);
}

std::string noLockText(const std::string& path, int error) {
  if (error == 0) return "Tidewell kann nicht starten: Es gibt keinen Konfigurationsordner (HOME ist nicht gesetzt).";
  const std::string lock = "Tidewell kann nicht starten: Die Sperrdatei " + shownPath(path);
  struct stat there {};
  // Nothing at the path means creating the file failed; the caller's error, not lstat's, is shown.
  if (::lstat(path.c_str(), &there) != 0) {
    return lock + " lässt sich nicht anlegen (" + system_errors::describe_with_code(error) + ").";
  }
  if (S_ISLNK(there.st_mode)) return lock + " lässt sich nicht öffnen, weil sie ein symbolischer Link ist.";
  return lock + " lässt sich nicht öffnen (" + system_errors::describe_with_code(error) + ").";
}

std::string unsaidSocketText(const std::string& path, int error) {
  return "Tidewell nimmt Aufträge nur von Starts mit demselben Laufzeitordner an: Die Sperrdatei " + shownPath(path) +
         " lässt sich nicht beschreiben (" + system_errors::describe_with_code(error) + ").";
}

std::string unreadableText() { return "Tidewell kann diese Adresse nicht lesen."; }

std::string tooLongText() {
  return "Die Adresse ist zu lang (höchstens " + std::to_string(kMaxLine) + " Bytes).";
}

} // namespace tdw::instance
