/*
 * Reads the prefs JSON into Prefs through a layout of two key-to-field readers: json::read parses
 * the text, and its callback reads the root value as that record.
 */
#include "tailscale/prefs.h"

#include "json/field_readers.h"

namespace tdw::tailscale {
namespace {

namespace field = json::field;

constexpr json::Field<Prefs> kPrefsFields[] = {
    {"ControlURL", field::text<&Prefs::control_url>},
    {"WantRunning", field::flag<&Prefs::want_running>},
};
constexpr json::RecordLayout<Prefs> kPrefs{"struct Prefs", kPrefsFields};

} // namespace

json::Result<Prefs> read_prefs(std::string_view text) {
  return json::read(text, [](json::Value v) { return json::read_record(v, kPrefs); });
}

} // namespace tdw::tailscale
