#include "demo/hooks.h"

#include <string>

#include "demo/names.h"
#include "demo/switch.h"
#include "utf8.h"

namespace tdw::demo {

// Answers demo mode's requests for configuration, local profiles, pings, connections and port
// probes with fixed or derived values. The configuration names the two demo servers, and there are
// two fixed local profiles. Pings and connections only report what would happen. Port probes
// return the device's own port list.
DemoConfig config() {
  DemoConfig demo;
  demo.servers = {
      ServerProfile{.id = std::string(kCustomerServerId),
                    .name = std::string(kCustomerServerName),
                    .url = std::string(kCustomerUrl),
                    .headplane_url = std::string(kCustomerUrl) + "/admin",
                    .has_api_key = true},
      ServerProfile{.id = std::string(kLabServerId),
                    .name = std::string(kLabServerName),
                    .url = std::string(kLabUrl),
                    .headplane_url = std::nullopt,
                    .has_api_key = true},
  };
  // Only the SSH default user differs from the defaults.
  demo.settings = Settings::defaults();
  demo.settings.ssh_default_user = "admin";
  return demo;
}

std::vector<LocalProfile> profiles() {
  return {
      LocalProfile{.id = "a1c4", .tailnet = "Kunden-Netz", .account = "technik", .active = true},
      LocalProfile{.id = "7f02", .tailnet = "Labor", .account = "technik", .active = false},
  };
}

PingResult ping(const Device& device) {
  // A device without a current address, which build_device leaves unset for offline devices and
  // rows without one, answers as relayed over DERP in 28 ms. Any other device answers directly at
  // that address in 11 ms.
  if (!device.cur_addr) {
    return PingResult{.ok = true,
                      .path = "derp",
                      .endpoint = "DERP(fra)",
                      .latency_ms = 28.0,
                      .raw = "pong from " + device.given_name + " via DERP(fra) in 28ms"};
  }
  const std::string& address = *device.cur_addr;
  return PingResult{.ok = true,
                    .path = "direct",
                    .endpoint = address,
                    .latency_ms = 11.0,
                    .raw = "pong from " + device.given_name + " via " + address + " in 11ms"};
}

ConnectOutcome connect(const Device& device, ConnectKind kind, const Settings& settings) {
  // Only VNC with the built-in handler gets a viewer, aimed at the local host and vnc_port() with
  // no credentials. Every other case returns a message naming the kind.
  if (kind == ConnectKind::Vnc && settings.vnc_handler == VncHandler::Builtin) {
    return outcome::BuiltinVnc{.title = util::without_controls(device.name),
                               .host = "127.0.0.1",
                               .port = vnc_port(),
                               .username = std::nullopt,
                               .password = std::nullopt};
  }
  std::string kind_name = stored_text(kind);
  // Shifts each character by the distance from 'a' to 'A', which turns lower-case letters into
  // capitals.
  for (char& c : kind_name) c = static_cast<char>(c - 'a' + 'A');
  return outcome::Launched{"Demo: " + kind_name + " zu " + util::without_controls(device.name) + " würde jetzt starten"};
}

// Nothing is probed: the ports set up in build_device come back as they are.
std::vector<PortStatus> probe_device(const Device& device) { return device.open_ports; }

} // namespace tdw::demo
