/*
 * Converts an AppConfig to and from the config.json text. Reading is table-driven: each record
 * type has a Field array that pairs a JSON key with a lambda storing the value read into the
 * record, wrapped in a RecordLayout with a label such as "struct Settings", and from_json walks
 * them from kAppConfig down through servers, settings, devices and credentials. Writing goes the
 * other way by hand through json::PrettyWriter, one write_* function per record, each emitting the
 * same keys in the same order as its reader table. Enumerations are stored as their stored_text
 * and read back by their position in name arrays built from that same text.
 */
#include "config/config_format.h"

#include <array>
#include <type_traits>

#include "json/writer.h"

namespace tdw::config {

namespace {

using json::Field;
using json::RecordLayout;
using json::Value;

// ---- Enumerations -----------------------------------------------------------------

template <class Enum, std::size_t N>
std::array<std::string_view, N> stored_names() {
  // Position i holds the text of the enumerator whose value is i, so this assumes the enumerators
  // run from 0 to N-1 without gaps; the readers cast the position that read_enum returns straight
  // back to the enum, and an enumerator at or above N would have no name to be read from.
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = stored_text(static_cast<Enum>(i));
  return names;
}

// Each array is built on its first call and kept in a function-local static, whose initialisation
// C++ runs only once even when several threads call at the same time.
const std::array<std::string_view, 5>& connect_kind_names() {
  static const auto names = stored_names<ConnectKind, 5>();
  return names;
}
const std::array<std::string_view, 5>& terminal_app_names() {
  static const auto names = stored_names<TerminalApp, 5>();
  return names;
}
const std::array<std::string_view, 3>& vnc_handler_names() {
  static const auto names = stored_names<VncHandler, 3>();
  return names;
}
// Order must agree with the indices in read_scope's switch (0 Device, 1 Tag, 2 User, 3 Server) and
// with the alternative names that write_scope writes.
constexpr std::array<std::string_view, 4> kScopeNames{"Device", "Tag", "User", "Server"};

// The enum kind is written as stored_text(kind) and read back as its position in
// connect_kind_names(), used for both Settings::default_action and credential kinds.
ConnectKind read_connect_kind(Value v) { return static_cast<ConnectKind>(json::read_enum(v, connect_kind_names())); }

std::optional<std::string> read_optional_string(Value v) { return json::read_optional(v, json::read_string); }
std::optional<Port> read_optional_port(Value v) { return json::read_optional(v, json::read_uint<Port>); }

// ---- Reader tables ------------------------------------------------------------------

constexpr Field<Settings> kSettingsFields[] = {
    {"terminal",
     [](Value v, Settings& s) { s.terminal = static_cast<TerminalApp>(json::read_enum(v, terminal_app_names())); }},
    {"terminal_custom_command", [](Value v, Settings& s) { s.terminal_custom_command = json::read_string(v); }},
    {"vnc_handler",
     [](Value v, Settings& s) { s.vnc_handler = static_cast<VncHandler>(json::read_enum(v, vnc_handler_names())); }},
    {"vnc_app_path", [](Value v, Settings& s) { s.vnc_app_path = json::read_string(v); }},
    {"ssh_default_user", [](Value v, Settings& s) { s.ssh_default_user = json::read_string(v); }},
    {"ssh_extra_args", [](Value v, Settings& s) { s.ssh_extra_args = json::read_string(v); }},
    {"ssh_accept_new_host_keys", [](Value v, Settings& s) { s.ssh_accept_new_host_keys = json::read_bool(v); }},
    {"default_action", [](Value v, Settings& s) { s.default_action = read_connect_kind(v); }},
    {"tailscale_path", [](Value v, Settings& s) { s.tailscale_path = json::read_string(v); }},
    {"refresh_interval_secs",
     [](Value v, Settings& s) { s.refresh_interval_secs = json::read_uint<std::uint32_t>(v); }},
    {"probe_ports", [](Value v, Settings& s) { s.probe_ports = json::read_vector(v, json::read_uint<Port>); }},
    {"vnc_command_as_ctrl", [](Value v, Settings& s) { s.vnc_command_as_ctrl = json::read_bool(v); }},
    {"vnc_quality", [](Value v, Settings& s) { s.vnc_quality = json::read_uint<std::uint8_t>(v); }},
    {"vnc_scale_to_fit", [](Value v, Settings& s) { s.vnc_scale_to_fit = json::read_bool(v); }},
};
constexpr RecordLayout<Settings> kSettings{"struct Settings", kSettingsFields};

constexpr Field<ServerProfile> kServerFields[] = {
    {"id", [](Value v, ServerProfile& s) { s.id = json::read_string(v); }, true},
    {"name", [](Value v, ServerProfile& s) { s.name = json::read_string(v); }, true},
    {"url", [](Value v, ServerProfile& s) { s.url = json::read_string(v); }, true},
    {"headplane_url", [](Value v, ServerProfile& s) { s.headplane_url = read_optional_string(v); }},
    {"has_api_key", [](Value v, ServerProfile& s) { s.has_api_key = json::read_bool(v); }},
};
constexpr RecordLayout<ServerProfile> kServer{"struct ServerProfile", kServerFields};

constexpr Field<WebLink> kWebLinkFields[] = {
    {"title", [](Value v, WebLink& l) { l.title = json::read_string(v); }, true},
    {"url", [](Value v, WebLink& l) { l.url = json::read_string(v); }, true},
};
constexpr RecordLayout<WebLink> kWebLink{"struct WebLink", kWebLinkFields};

constexpr Field<DeviceMeta> kDeviceFields[] = {
    {"alias", [](Value v, DeviceMeta& m) { m.alias = read_optional_string(v); }},
    {"notes", [](Value v, DeviceMeta& m) { m.notes = json::read_string(v); }},
    {"group", [](Value v, DeviceMeta& m) { m.group = read_optional_string(v); }},
    {"favorite", [](Value v, DeviceMeta& m) { m.favorite = json::read_bool(v); }},
    {"notify", [](Value v, DeviceMeta& m) { m.notify = json::read_bool(v); }},
    {"ssh_user", [](Value v, DeviceMeta& m) { m.ssh_user = read_optional_string(v); }},
    {"ssh_port", [](Value v, DeviceMeta& m) { m.ssh_port = read_optional_port(v); }},
    {"vnc_port", [](Value v, DeviceMeta& m) { m.vnc_port = read_optional_port(v); }},
    {"rdp_port", [](Value v, DeviceMeta& m) { m.rdp_port = read_optional_port(v); }},
    {"web_links",
     [](Value v, DeviceMeta& m) {
       m.web_links = json::read_vector(v, [](Value l) { return json::read_record(l, kWebLink); });
     }},
    {"default_action", [](Value v, DeviceMeta& m) { m.default_action = json::read_optional(v, read_connect_kind); }},
};
constexpr RecordLayout<DeviceMeta> kDevice{"struct DeviceMeta", kDeviceFields};

constexpr Field<scope::Device> kDeviceScopeFields[] = {
    {"device_key", [](Value v, scope::Device& s) { s.device_key = json::read_string(v); }, true},
};
constexpr Field<scope::Tag> kTagScopeFields[] = {
    {"server_id", [](Value v, scope::Tag& s) { s.server_id = json::read_string(v); }, true},
    {"tag", [](Value v, scope::Tag& s) { s.tag = json::read_string(v); }, true},
};
constexpr Field<scope::User> kUserScopeFields[] = {
    {"server_id", [](Value v, scope::User& s) { s.server_id = json::read_string(v); }, true},
    {"user", [](Value v, scope::User& s) { s.user = json::read_string(v); }, true},
};
constexpr Field<scope::Server> kServerScopeFields[] = {
    {"server_id", [](Value v, scope::Server& s) { s.server_id = json::read_string(v); }, true},
};

// A scope is an object whose single key names the alternative, for example {"Tag": {"server_id":
// "s1", "tag": "t"}}; the lambda receives the position of that name in kScopeNames together with
// the inner object and reads the matching scope record.
CredentialScope read_scope(Value v) {
  return json::read_variant(v, kScopeNames, [](std::size_t index, Value body) -> CredentialScope {
    switch (index) {
    case 0: return json::read_record(body, RecordLayout<scope::Device>{"struct variant CredentialScope::Device", kDeviceScopeFields});
    case 1: return json::read_record(body, RecordLayout<scope::Tag>{"struct variant CredentialScope::Tag", kTagScopeFields});
    case 2: return json::read_record(body, RecordLayout<scope::User>{"struct variant CredentialScope::User", kUserScopeFields});
    // Index 3 is Server; taking it as the default case also gives the lambda a return on every
    // path.
    default:
      return json::read_record(body, RecordLayout<scope::Server>{"struct variant CredentialScope::Server", kServerScopeFields});
    }
  });
}

// Scope, kind and username are read from the entry object; the keychain account name is not a
// field here but the key under "credentials".
constexpr Field<CredentialIndexEntry> kCredentialFields[] = {
    {"scope", [](Value v, CredentialIndexEntry& e) { e.scope = read_scope(v); }, true},
    {"kind", [](Value v, CredentialIndexEntry& e) { e.kind = read_connect_kind(v); }, true},
    {"username", [](Value v, CredentialIndexEntry& e) { e.username = json::read_string(v); }, true},
};
constexpr RecordLayout<CredentialIndexEntry> kCredential{"struct CredentialIndexEntry", kCredentialFields};

// Key order matches to_json, so a file written by to_json lists its keys in the same order as this
// table.
constexpr Field<AppConfig> kAppConfigFields[] = {
    {"version", [](Value v, AppConfig& c) { c.version = json::read_uint<std::uint32_t>(v); }},
    {"onboarded", [](Value v, AppConfig& c) { c.onboarded = json::read_bool(v); }},
    {"servers",
     [](Value v, AppConfig& c) {
       // Servers keep the order they have in the file's array, which is the order the profiles are
       // listed in.
       c.servers = json::read_vector(v, [](Value s) { return json::read_record(s, kServer); });
     }},
    {"settings", [](Value v, AppConfig& c) { c.settings = json::read_record(v, kSettings, Settings::defaults()); }},
    {"devices",
     [](Value v, AppConfig& c) { c.devices = json::read_map(v, [](Value d) { return json::read_record(d, kDevice); }); }},
    {"credentials",
     [](Value v, AppConfig& c) {
       // Both maps are keyed by the object's member names; since std::map sorts them, the order in
       // the file does not survive a load.
       c.credentials = json::read_map(v, [](Value e) { return json::read_record(e, kCredential); });
     }},
};
constexpr RecordLayout<AppConfig> kAppConfig{"struct AppConfig", kAppConfigFields};

// ---- Writer -------------------------------------------------------------------------

void write_optional_string(json::PrettyWriter& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

void write_optional_port(json::PrettyWriter& w, const std::optional<Port>& p) {
  if (p) {
    w.uint(*p);
  } else {
    w.null();
  }
}

// Writes the same 14 keys in the same order as kSettingsFields; the enum fields go out as
// stored_text, the same text that stored_names indexes for reading them back.
void write_settings(json::PrettyWriter& w, const Settings& s) {
  w.begin_object();
  w.key("terminal");
  w.string(stored_text(s.terminal));
  w.key("terminal_custom_command");
  w.string(s.terminal_custom_command);
  w.key("vnc_handler");
  w.string(stored_text(s.vnc_handler));
  w.key("vnc_app_path");
  w.string(s.vnc_app_path);
  w.key("ssh_default_user");
  w.string(s.ssh_default_user);
  w.key("ssh_extra_args");
  w.string(s.ssh_extra_args);
  w.key("ssh_accept_new_host_keys");
  w.boolean(s.ssh_accept_new_host_keys);
  w.key("default_action");
  w.string(stored_text(s.default_action));
  w.key("tailscale_path");
  w.string(s.tailscale_path);
  w.key("refresh_interval_secs");
  w.uint(s.refresh_interval_secs);
  w.key("probe_ports");
  w.begin_array();
  // Ports are written as a plain array of numbers, read back element by element with
  // read_uint<Port>.
  for (Port p : s.probe_ports) w.uint(p);
  w.end_array();
  w.key("vnc_command_as_ctrl");
  w.boolean(s.vnc_command_as_ctrl);
  w.key("vnc_quality");
  w.uint(s.vnc_quality);
  w.key("vnc_scale_to_fit");
  w.boolean(s.vnc_scale_to_fit);
  w.end_object();
}

// has_api_key is written as given; AppConfig::save clears it on its copy before calling to_json,
// so saved files hold false there.
void write_server(json::PrettyWriter& w, const ServerProfile& s) {
  w.begin_object();
  w.key("id");
  w.string(s.id);
  w.key("name");
  w.string(s.name);
  w.key("url");
  w.string(s.url);
  w.key("headplane_url");
  write_optional_string(w, s.headplane_url);
  w.key("has_api_key");
  w.boolean(s.has_api_key);
  w.end_object();
}

void write_device(json::PrettyWriter& w, const DeviceMeta& m) {
  w.begin_object();
  w.key("alias");
  write_optional_string(w, m.alias);
  w.key("notes");
  w.string(m.notes);
  w.key("group");
  write_optional_string(w, m.group);
  w.key("favorite");
  w.boolean(m.favorite);
  w.key("notify");
  w.boolean(m.notify);
  w.key("ssh_user");
  write_optional_string(w, m.ssh_user);
  w.key("ssh_port");
  write_optional_port(w, m.ssh_port);
  w.key("vnc_port");
  write_optional_port(w, m.vnc_port);
  w.key("rdp_port");
  write_optional_port(w, m.rdp_port);
  w.key("web_links");
  w.begin_array();
  for (const WebLink& l : m.web_links) {
    w.begin_object();
    w.key("title");
    w.string(l.title);
    w.key("url");
    w.string(l.url);
    w.end_object();
  }
  w.end_array();
  w.key("default_action");
  // An absent default action is null, in contrast to Settings::default_action, which always has a
  // value.
  if (m.default_action) {
    w.string(stored_text(*m.default_action));
  } else {
    w.null();
  }
  w.end_object();
}

// Writes the outer object by hand and lets the visitor pick the alternative: Tag{server_id "s1",
// tag "t"} becomes {"Tag": {"server_id": "s1", "tag": "t"}}, the form that read_scope reads.
void write_scope(json::PrettyWriter& w, const CredentialScope& scope) {
  w.begin_object();
  std::visit(
      [&w](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, scope::Device>) {
          w.key("Device");
          w.begin_object();
          w.key("device_key");
          w.string(s.device_key);
        } else if constexpr (std::is_same_v<S, scope::Tag>) {
          w.key("Tag");
          w.begin_object();
          w.key("server_id");
          w.string(s.server_id);
          w.key("tag");
          w.string(s.tag);
        } else if constexpr (std::is_same_v<S, scope::User>) {
          w.key("User");
          w.begin_object();
          w.key("server_id");
          w.string(s.server_id);
          w.key("user");
          w.string(s.user);
        } else {
          w.key("Server");
          w.begin_object();
          w.key("server_id");
          w.string(s.server_id);
        }
        // Closes the inner object that every branch opened, so each branch only writes its own key
        // and members.
        w.end_object();
      },
      scope);
  // Closes the outer object holding the single alternative key.
  w.end_object();
}

void write_credential(json::PrettyWriter& w, const CredentialIndexEntry& e) {
  w.begin_object();
  w.key("scope");
  write_scope(w, e.scope);
  w.key("kind");
  w.string(stored_text(e.kind));
  w.key("username");
  w.string(e.username);
  w.end_object();
}

} // namespace

// Devices and credentials come out in the maps' key order, so the same configuration always gives
// the same bytes whatever order the entries were inserted in.
std::string to_json(const AppConfig& config) {
  json::PrettyWriter w;
  w.begin_object();
  w.key("version");
  w.uint(config.version);
  w.key("onboarded");
  w.boolean(config.onboarded);
  w.key("servers");
  w.begin_array();
  for (const ServerProfile& s : config.servers) write_server(w, s);
  w.end_array();
  w.key("settings");
  write_settings(w, config.settings);
  w.key("devices");
  w.begin_object();
  for (const auto& [key, meta] : config.devices) {
    w.key(key);
    write_device(w, meta);
  }
  w.end_object();
  w.key("credentials");
  w.begin_object();
  for (const auto& [account, entry] : config.credentials) {
    w.key(account);
    write_credential(w, entry);
  }
  w.end_object();
  w.end_object();
  // The writer's buffer is handed over as the whole file content.
  return w.take();
}

json::Result<AppConfig> from_json(std::string_view text) {
  return json::read(text, [](Value root) {
    AppConfig config;
    // Set to 0 before reading, so a file without "version" reads as version 0 rather than the
    // record's default of 1.
    config.version = 0;
    // Fills the record that already exists, so the version preset above and every default of
    // AppConfig stay wherever the file has no key.
    json::read_record_into(root, kAppConfig, config);
    return config;
  });
}

} // namespace tdw::config
