#include "demo/switch.h"

#include <cstdlib>
#include <string_view>

namespace tdw::demo {
namespace {

constexpr Port kDefaultVncPort = 5999;

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

} // namespace

bool enabled() {
  const char* value = std::getenv("TDW_DEMO");
  if (value == nullptr) return false;
  const std::string_view text(value);
  return text == "1" || equals_ignoring_ascii_case(text, "true");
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
    port = port * 10 + static_cast<unsigned long>(c - '0');
    if (port > 65535) return kDefaultVncPort;
  }
  return static_cast<Port>(port);
}

} // namespace tdw::demo
