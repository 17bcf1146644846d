/*
 * Reads the demo switch and the viewer port from the environment at each call, without caching
 * either.
 */
#include "demo/switch.h"

#include <cstdlib>
#include <string_view>

#include "demo/text.h"

namespace tdw::demo {
namespace {

constexpr Port kDefaultVncPort = 5999;

} // namespace

bool enabled() {
  const char* value = std::getenv("TDW_DEMO");
  if (value == nullptr) return false;
  const std::string_view text(value);
  return text == "1" || equals_ascii_ignoring_case(text, "true");
}

Port vnc_port() {
  const char* value = std::getenv("TDW_DEMO_VNC_PORT");
  if (value == nullptr) return kDefaultVncPort;
  std::string_view text(value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kDefaultVncPort;
  unsigned long port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return kDefaultVncPort;
    // The range is checked after each digit, so "70000" fails at its fifth digit and no value
    // overflows; leading zeros pass, so "0080" gives 80.
    port = port * 10 + static_cast<unsigned long>(c - '0');
    if (port > 65535) return kDefaultVncPort;
  }
  return static_cast<Port>(port);
}

} // namespace tdw::demo
