#pragma once

#include "json/read.h"

#include <string>
#include <string_view>

namespace tdw::tailscale {

// The part of "tailscale debug prefs" that the core keeps.
struct Prefs {
  std::string control_url; // "ControlURL"
  bool want_running = false; // "WantRunning"
  bool operator==(const Prefs&) const = default;
};

json::Result<Prefs> read_prefs(std::string_view text);

} // namespace tdw::tailscale
