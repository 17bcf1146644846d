// The readers of the local client's output on any text: "status --json",
// "debug prefs", "ping" and "switch --list".

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tailscale/ping.h"
#include "tailscale/prefs.h"
#include "tailscale/profiles.h"
#include "tailscale/status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdw::tailscale;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto status = read_status(text)) {
    for (const auto& [key, peer] : status.value().peer) (void)peer.short_name();
    if (status.value().self) (void)status.value().self->short_name();
  }
  (void)read_prefs(text);
  (void)parse_ping(text);
  (void)parse_profiles(text);
  return 0;
}
