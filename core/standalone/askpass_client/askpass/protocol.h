#pragma once

// What the broker, the SSH launch script and the askpass helper agree on: the
// environment that carries the broker's coordinates to the helper, and the
// one request line and its two answers.
//
//   helper -> broker   "GET {token}\n"
//   broker -> helper   "OK {password}\n"  or  "ERR\n", then the broker closes

#include <string_view>

namespace tdw::askpass {

// The broker's socket path and the one-time token, exported by the script.
inline constexpr std::string_view kSocketEnv = "TDW_ASKPASS_SOCKET";
inline constexpr std::string_view kTokenEnv = "TDW_ASKPASS_TOKEN";
// The process that the launch script names, "PID START" (START: when it
// started, in clock ticks since boot, as /proc/PID/stat gives it), exported
// beside them: for a connect the device's ssh itself, the only one that the
// stored password goes to; for the key copy ssh-copy-id's shell, "PID START
// ssh-copy-id", whose own processes run the ssh that gets it.
inline constexpr std::string_view kLaunchEnv = "TDW_ASKPASS_LAUNCH";
inline constexpr std::string_view kKeyCopyLaunch = "ssh-copy-id";

inline constexpr std::string_view kRequestVerb = "GET ";
inline constexpr std::string_view kGrantedPrefix = "OK ";
inline constexpr std::string_view kRefusedAnswer = "ERR\n";

} // namespace tdw::askpass
