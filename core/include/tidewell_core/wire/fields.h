/*
 * Gives every record, enumeration and variant of the core API the traits that the templates in
 * codec.h look up. Fields<T>::each walks a record's members in wire order and feeds each one to a
 * callable; Codec::write, Codec::read_into, MinSize and Skip all go through it, so one list serves
 * writing, reading, size estimates and skipping alike. EnumCount bounds the case numbers a reader
 * accepts, and WireName names the type in the failure a reader reports for a bad case number.
 * Changing an order or a count here changes the bytes both sides exchange.
 */
#pragma once

// The wire layout of every record, enumeration and variant of the core API:
// the fields of each record in declared order, which is their order on the
// wire, the number of cases of each enumeration, and the names under which
// errors and the interface table refer to them.

#include <cstdint>
#include <string_view>

#include "tidewell_core/records.h"
#include "tidewell_core/wire/codec.h"

namespace tdw::wire {

// Defines each(r, f), where r is the record (const or mutable, as R deduces) and f is called once
// per listed member. The attributes matter for the records that list no fields (FrameReady, Bell,
// Blocked), where neither parameter is used; their MinSize is 0, which list reading raises to 1.
#define TDW_WIRE_FIELDS(Type, ...)                                    \
  template <>                                                         \
  struct Fields<Type> {                                               \
    template <class R, class F>                                       \
    static void each([[maybe_unused]] R& r, [[maybe_unused]] F&& f) { \
      __VA_ARGS__                                                     \
    }                                                                 \
  };

// Each list has to name every member in the struct's declared order. A member left out is never
// written; reading then leaves it as it was: default for a fresh read, its old value under
// decode_into.
TDW_WIRE_FIELDS(WebLink, f(r.title); f(r.url);)
TDW_WIRE_FIELDS(DeviceMeta, f(r.alias); f(r.notes); f(r.group); f(r.favorite); f(r.notify);
                f(r.ssh_user); f(r.ssh_port); f(r.vnc_port); f(r.rdp_port); f(r.web_links);
                f(r.default_action);)
TDW_WIRE_FIELDS(PortStatus, f(r.port); f(r.service); f(r.open); f(r.latency_ms);)
TDW_WIRE_FIELDS(Device, f(r.key); f(r.server_id); f(r.node_id); f(r.name); f(r.given_name);
                f(r.hostname); f(r.dns_name); f(r.ipv4); f(r.ipv6); f(r.os); f(r.user);
                f(r.user_id); f(r.tags); f(r.online); f(r.last_seen); f(r.created); f(r.expiry);
                f(r.expired); f(r.is_self); f(r.in_local_netmap); f(r.cur_addr); f(r.relay);
                f(r.exit_node_option); f(r.is_exit_node); f(r.approved_routes);
                f(r.available_routes); f(r.rx_bytes); f(r.tx_bytes); f(r.register_method);
                f(r.source); f(r.open_ports); f(r.probed_at); f(r.meta);)
TDW_WIRE_FIELDS(ServerState, f(r.server_id); f(r.name); f(r.url); f(r.headplane_url);
                f(r.is_local_tailnet); f(r.api_configured); f(r.api_ok); f(r.api_error);
                f(r.version); f(r.device_count); f(r.online_count);)
TDW_WIRE_FIELDS(LocalState, f(r.available); f(r.cli_path); f(r.backend_state); f(r.tailnet);
                f(r.control_url); f(r.magic_dns_suffix); f(r.self_name); f(r.self_ip);
                f(r.error); f(r.version);)
TDW_WIRE_FIELDS(Snapshot, f(r.devices); f(r.servers); f(r.local); f(r.updated_at);)
TDW_WIRE_FIELDS(Settings, f(r.terminal); f(r.terminal_custom_command); f(r.vnc_handler);
                f(r.vnc_app_path); f(r.ssh_default_user); f(r.ssh_extra_args);
                f(r.ssh_accept_new_host_keys); f(r.default_action); f(r.tailscale_path);
                f(r.refresh_interval_secs); f(r.probe_ports); f(r.vnc_command_as_ctrl);
                f(r.vnc_quality); f(r.vnc_scale_to_fit);)
TDW_WIRE_FIELDS(ServerProfile, f(r.id); f(r.name); f(r.url); f(r.headplane_url); f(r.has_api_key);)
TDW_WIRE_FIELDS(LocalProfile, f(r.id); f(r.tailnet); f(r.account); f(r.active);)
TDW_WIRE_FIELDS(Credential, f(r.username); f(r.password);)
TDW_WIRE_FIELDS(scope::Device, f(r.device_key);)
TDW_WIRE_FIELDS(scope::Tag, f(r.server_id); f(r.tag);)
TDW_WIRE_FIELDS(scope::User, f(r.server_id); f(r.user);)
TDW_WIRE_FIELDS(scope::Server, f(r.server_id);)
TDW_WIRE_FIELDS(CredentialEntry, f(r.scope); f(r.kind); f(r.username);)
TDW_WIRE_FIELDS(ResolvedCredential, f(r.credential); f(r.scope); f(r.source);)
TDW_WIRE_FIELDS(ConnectOptions, f(r.username); f(r.port); f(r.url);)
TDW_WIRE_FIELDS(outcome::Launched, f(r.description);)
TDW_WIRE_FIELDS(outcome::BuiltinVnc, f(r.title); f(r.host); f(r.port); f(r.username);
                f(r.password);)
TDW_WIRE_FIELDS(PingResult, f(r.ok); f(r.path); f(r.endpoint); f(r.latency_ms); f(r.raw);)
TDW_WIRE_FIELDS(ServerTestResult, f(r.reachable); f(r.version); f(r.api_ok); f(r.node_count);
                f(r.message);)
TDW_WIRE_FIELDS(HsUser, f(r.id); f(r.name); f(r.display_name); f(r.email); f(r.provider);
                f(r.created);)
TDW_WIRE_FIELDS(HsPreAuthKey, f(r.id); f(r.key); f(r.user); f(r.user_id); f(r.reusable);
                f(r.ephemeral); f(r.used); f(r.expiration); f(r.created); f(r.acl_tags);
                f(r.expired);)
TDW_WIRE_FIELDS(NewPreAuthKey, f(r.user_id); f(r.reusable); f(r.ephemeral);
                f(r.expiration_hours); f(r.acl_tags);)
TDW_WIRE_FIELDS(HsApiKey, f(r.id); f(r.prefix); f(r.expiration); f(r.created); f(r.last_seen);
                f(r.expired);)
TDW_WIRE_FIELDS(HsPolicy, f(r.policy); f(r.updated_at);)
TDW_WIRE_FIELDS(JoinCommands, f(r.linux); f(r.macos); f(r.windows); f(r.tailscale_up);)
TDW_WIRE_FIELDS(vnc::VncConfig, f(r.host); f(r.port); f(r.username); f(r.password); f(r.quality);
                f(r.shared); f(r.encoding);)
TDW_WIRE_FIELDS(vnc::VncStats, f(r.encoding); f(r.updates_per_sec); f(r.kbit_per_sec);
                f(r.total_bytes); f(r.latency_ms);)
TDW_WIRE_FIELDS(vnc::events::Connected, f(r.width); f(r.height); f(r.name); f(r.security);)
TDW_WIRE_FIELDS(vnc::events::Resized, f(r.width); f(r.height);)
TDW_WIRE_FIELDS(vnc::events::FrameReady, )
TDW_WIRE_FIELDS(vnc::events::Cursor, f(r.width); f(r.height); f(r.hotspot_x); f(r.hotspot_y);
                f(r.rgba);)
TDW_WIRE_FIELDS(vnc::events::Clipboard, f(r.text);)
TDW_WIRE_FIELDS(vnc::events::Bell, )
TDW_WIRE_FIELDS(vnc::events::CredentialsRequired, f(r.needs_username); f(r.message);)
TDW_WIRE_FIELDS(vnc::events::Disconnected, f(r.reason); f(r.auth_failed);)
TDW_WIRE_FIELDS(vnc::events::Blocked, )

#undef TDW_WIRE_FIELDS

template <class Pixels>
struct Fields<vnc::BasicFrameUpdate<Pixels>> {
  // BasicFrameUpdate is a template, so its Fields are written out by hand instead of through the
  // macro; this one specialization covers every Pixels type.
  template <class R, class F>
  static void each(R& r, F&& f) {
    f(r.x);
    f(r.y);
    f(r.width);
    f(r.height);
    f(r.fb_width);
    f(r.fb_height);
    // The pixels go last. For FrameUpdate they use the byte-string codec: a 32-bit length, then
    // all bytes taken in one piece.
    f(r.pixels);
  }
};

// The count must equal the number of enumerators. Writing sends index + 1, and Codec<E>::read
// passes any number outside 1..count to fail_case. For example, ConnectKind::Sftp at index 4 goes
// out as 5, the largest number a reader accepts. A sixth enumerator added without raising the
// count would still be written, but every reader would reject it. The name is the stringized type,
// e.g. "ConnectKind".
#define TDW_WIRE_ENUM(Type, count)                     \
  template <>                                          \
  struct EnumCount<Type> {                             \
    static constexpr std::int32_t value = count;       \
  };                                                   \
  template <>                                          \
  struct WireName<Type> {                              \
    static constexpr std::string_view value = #Type;   \
  };

// Each count matches the enumerators in enums.h: five, three, five, three and nine.
TDW_WIRE_ENUM(ConnectKind, 5)
TDW_WIRE_ENUM(DeviceSource, 3)
TDW_WIRE_ENUM(TerminalApp, 5)
TDW_WIRE_ENUM(VncHandler, 3)
TDW_WIRE_ENUM(ErrorKind, 9)
#undef TDW_WIRE_ENUM

template <>
struct WireName<CredentialScope> {
  // The variants are aliases of std::variant, so their names are given by hand.
  // Codec<variant>::read and Skip pass the name to fail_case when a case number lies outside
  // 1..number of alternatives.
  static constexpr std::string_view value = "CredentialScope";
};
template <>
struct WireName<ConnectOutcome> {
  // ConnectOutcome has two alternatives, so only 1 (Launched) and 2 (BuiltinVnc) are read; any
  // other number fails under this name.
  static constexpr std::string_view value = "ConnectOutcome";
};
template <>
struct WireName<vnc::VncEvent> {
  // VncEvent has nine alternatives: 0 or 10 fails under this name, and a new event added at the
  // end raises the accepted range by itself.
  static constexpr std::string_view value = "VncEvent";
};

} // namespace tdw::wire
