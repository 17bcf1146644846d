/*
 * Golden vectors of the core API's buffer encoding, the one fixture of the
 * core's codec tests and the bindings' codec tests. Each entry: a name, its
 * bytes in hexadecimal and the value they encode, written as a C++
 * expression that reads the same with the core's records and with the
 * bindings' (VncEvent, event::…, FrameUpdate, VncConfig and VncStats are the
 * bindings' spelling; the core's tests alias them). Define before including:
 *
 *   TDW_FFI_GOLDEN_BUILDERS             the fixture:: functions that build the
 *                                       larger values (include once so)
 *   TDW_FFI_GOLDEN(name, hex, ...)      a vector; the value is __VA_ARGS__
 *   TDW_FFI_GOLDEN_ERROR(name, hex)     an error's bytes; each side builds its
 *                                       own error value
 *   TDW_FFI_GOLDEN_FAILURE(name, wire_type, hex, core_text)
 *
 * All are undefined at the end.
 *
 * Failure entries hold bytes that the core's readers refuse, the wire type
 * (as named in tidewell_core_exports.def) they are read as, and the core's
 * failure text. The bindings' readers differ in two points: any non-zero
 * boolean byte reads as true, and invalid UTF-8 is replaced, not refused.
 */

#ifdef TDW_FFI_GOLDEN_BUILDERS
namespace fixture {

// The core's Settings::defaults(), written out: the bindings have no
// defaults of their own, and the core's codec test checks that the two agree.
inline Settings default_settings() {
  return Settings{TerminalApp::Terminal, "", VncHandler::Builtin, "", "", "", true,
                  ConnectKind::Ssh, "", 10, {22, 80, 443, 3389, 5900, 5901, 8080, 8443, 9090},
                  true, 7, true};
}

inline DeviceMeta full_device_meta() {
  DeviceMeta meta;
  meta.alias = "Büro";
  meta.notes = "n";
  meta.favorite = true;
  meta.ssh_user = "root";
  meta.ssh_port = 2222;
  meta.rdp_port = 3389;
  meta.web_links = {WebLink{"a", ""}};
  meta.default_action = ConnectKind::Vnc;
  return meta;
}

inline Device full_device() {
  Device d;
  d.key = "hs/42";
  d.server_id = "hs";
  d.node_id = 42;
  d.name = "nas";
  d.given_name = "nas";
  d.hostname = "nas-host";
  d.dns_name = "nas.tail.net";
  d.ipv4 = "100.64.0.1";
  d.os = "linux";
  d.user = "alice";
  d.user_id = 5;
  d.tags = {"tag:srv"};
  d.online = true;
  d.last_seen = 1700000000;
  d.expiry = 1800000000;
  d.in_local_netmap = true;
  d.cur_addr = "1.2.3.4:41641";
  d.relay = "fra";
  d.exit_node_option = true;
  d.approved_routes = {"0.0.0.0/0"};
  d.rx_bytes = 1;
  d.tx_bytes = std::numeric_limits<std::uint64_t>::max();
  d.register_method = "authkey";
  d.source = DeviceSource::Both;
  d.open_ports = {PortStatus{22, "ssh", true, 3}};
  return d;
}

inline Snapshot empty_snapshot() {
  Snapshot snapshot;
  snapshot.updated_at = 1700000000;
  return snapshot;
}

inline Snapshot snapshot_one_device() {
  Snapshot snapshot;
  snapshot.devices = {full_device()};
  snapshot.servers = {ServerState{"hs", "Home", "https://hs.example", std::nullopt, false, true,
                                  false, "boom", std::nullopt, 1, 1}};
  snapshot.local.available = true;
  snapshot.local.cli_path = "/usr/bin/tailscale";
  snapshot.local.backend_state = "Running";
  snapshot.local.tailnet = "tail.net";
  snapshot.local.version = "1.62.0";
  return snapshot;
}

inline HsPreAuthKey pre_auth_key() {
  HsPreAuthKey key;
  key.id = 7;
  key.key = "k";
  key.user = "alice";
  key.user_id = 3;
  key.reusable = true;
  key.expiration = -1;
  key.acl_tags = {"tag:a"};
  key.expired = true;
  return key;
}

} // namespace fixture
#undef TDW_FFI_GOLDEN_BUILDERS
#endif

#ifndef TDW_FFI_GOLDEN
#define TDW_FFI_GOLDEN(name, hex, ...)
#endif
#ifndef TDW_FFI_GOLDEN_ERROR
#define TDW_FFI_GOLDEN_ERROR(name, hex)
#endif
#ifndef TDW_FFI_GOLDEN_FAILURE
#define TDW_FFI_GOLDEN_FAILURE(name, wire_type, hex, core_text)
#endif

/* list of texts: empty */
TDW_FFI_GOLDEN(empty_text_list, "00000000",
               std::vector<std::string>{})
/* optional text: absent */
TDW_FFI_GOLDEN(absent_text, "00",
               std::optional<std::string>{})
/* optional text: present, empty */
TDW_FFI_GOLDEN(present_empty_text, "0100000000",
               std::optional<std::string>{""})
/* WebLink{title "a", url ""} */
TDW_FFI_GOLDEN(web_link_a, "000000016100000000",
               WebLink{"a", ""})
/* ConnectKind vnc */
TDW_FFI_GOLDEN(connect_kind_vnc, "00000002",
               ConnectKind::Vnc)
/* CredentialScope tag(server id "s", tag "t") */
TDW_FFI_GOLDEN(scope_tag_s_t, "0000000200000001730000000174",
               CredentialScope{scope::Tag{"s", "t"}})
/* optional FrameUpdate: absent */
TDW_FFI_GOLDEN(frame_update_absent, "00",
               std::optional<FrameUpdate>{})
/* optional FrameUpdate: x 0, y 0, 1 x 1 of 1 x 1, pixel bytes 00 00 00 FF */
TDW_FFI_GOLDEN(frame_update_1x1, "0100000000000000000000000100000001000000010000000100000004000000FF",
               std::optional<FrameUpdate>{FrameUpdate{0, 0, 1, 1, 1, 1, {0, 0, 0, 0xFF}}})
/* PingResult{ok, path "direct", no endpoint, latencyMs 1.5, raw "pong"} */
TDW_FFI_GOLDEN(ping_result_latency, "010000000664697265637400013FF800000000000000000004706F6E67",
               PingResult{true, "direct", std::nullopt, 1.5, "pong"})
/* VncEvent frameReady */
TDW_FFI_GOLDEN(event_frame_ready, "00000003",
               VncEvent{event::FrameReady{}})
/* VncEvent bell */
TDW_FFI_GOLDEN(event_bell, "00000006",
               VncEvent{event::Bell{}})
/* VncEvent blocked */
TDW_FFI_GOLDEN(event_blocked, "00000009",
               VncEvent{event::Blocked{}})
/* Snapshot: no devices, no servers, default LocalState, updatedAt 1700000000 */
TDW_FFI_GOLDEN(snapshot_empty, "000000000000000000000000000000000000000000000000006553F100",
               fixture::empty_snapshot())
/* CoreError Unauthorized: kind 4 and its display text */
TDW_FFI_GOLDEN_ERROR(error_unauthorized,
               "00000004000000274150492D4B657920756E67C3BC6C746967206F64657220616267656C617566656E202834"
               "303129")
/* CoreError NotFound "Server abc": kind 8, "Nicht gefunden: Server abc" */
TDW_FFI_GOLDEN_ERROR(error_not_found, "000000080000001A4E6963687420676566756E64656E3A2053657276657220616263")
/* Settings::defaults() of the core */
TDW_FFI_GOLDEN(settings_defaults,
               "0000000100000000000000010000000000000000000000000100000001000000000000000A00000009001600"
               "5001BB0D3D170C170D1F9020FB2382010701",
               fixture::default_settings())
/* DeviceMeta{alias "Büro", notes "n", favorite, sshUser "root", sshPort 2222, rdpPort 3389, webLinks [{"a", ""}], defaultAction vnc} */
TDW_FFI_GOLDEN(device_meta_full,
               "010000000542C3BC726F000000016E0001000100000004726F6F740108AE00010D3D00000001000000016100"
               "0000000100000002",
               fixture::full_device_meta())
/* ServerProfile{"ab12cd34", "Home", "https://hs.example", no headplaneUrl, hasApiKey} */
TDW_FFI_GOLDEN(server_profile,
               "00000008616231326364333400000004486F6D650000001268747470733A2F2F68732E6578616D706C650001",
               ServerProfile{"ab12cd34", "Home", "https://hs.example", std::nullopt, true})
/* CredentialEntry{server("s1"), rdp, "u"} */
TDW_FFI_GOLDEN(credential_entry_server, "00000004000000027331000000030000000175",
               CredentialEntry{scope::Server{"s1"}, ConnectKind::Rdp, "u"})
/* ResolvedCredential{{"root", "geheim"}, device("hs/1"), "Gerät"} */
TDW_FFI_GOLDEN(resolved_credential_device,
               "00000004726F6F740000000667656865696D000000010000000468732F3100000006476572C3A474",
               ResolvedCredential{{"root", "geheim"}, scope::Device{"hs/1"}, "Gerät"})
/* ConnectOutcome builtinVnc("t", "127.0.0.1", 5900, no username, password "p") */
TDW_FFI_GOLDEN(connect_outcome_builtin_vnc, "000000020000000174000000093132372E302E302E31170C00010000000170",
               ConnectOutcome{outcome::BuiltinVnc{"t", "127.0.0.1", 5900, std::nullopt, "p"}})
/* ConnectOutcome launched("SSH") */
TDW_FFI_GOLDEN(connect_outcome_launched, "0000000100000003535348",
               ConnectOutcome{outcome::Launched{"SSH"}})
/* HsPreAuthKey{7, "k", user "alice", userId 3, reusable, expiration -1, aclTags ["tag:a"], expired} */
TDW_FFI_GOLDEN(hs_pre_auth_key,
               "0000000000000007000000016B0100000005616C69636501000000000000000301000001FFFFFFFFFFFFFFFF"
               "0000000001000000057461673A6101",
               fixture::pre_auth_key())
/* ServerTestResult{reachable, version "0.23.0", apiOk false, no nodeCount, "ok"} */
TDW_FFI_GOLDEN(server_test_result, "010100000006302E32332E30010000000000026F6B",
               ServerTestResult{true, "0.23.0", false, std::nullopt, "ok"})
/* VncConfig{"::1", 5999, no username, password "pw", quality 10, shared, encoding "tight"} */
TDW_FFI_GOLDEN(vnc_config, "000000033A3A31176F00010000000270770A0101000000057469676874",
               VncConfig{"::1", 5999, std::nullopt, "pw", 10, true, "tight"})
/* VncStats{"Tight", 2.0, 0.5, 1024, 0.0} */
TDW_FFI_GOLDEN(vnc_stats,
               "00000005546967687440000000000000003FE000000000000000000000000004000000000000000000",
               VncStats{"Tight", 2.0, 0.5, 1024, 0.0})
/* VncEvent connected(1024, 768, "desk", "keine") */
TDW_FFI_GOLDEN(event_connected, "000000010000040000000300000000046465736B000000056B65696E65",
               VncEvent{event::Connected{1024, 768, "desk", "keine"}})
/* VncEvent cursor(1, 1, 0, 0, rgba 01 02 03 04) */
TDW_FFI_GOLDEN(event_cursor, "00000004000000010000000100000000000000000000000401020304",
               VncEvent{event::Cursor{1, 1, 0, 0, {1, 2, 3, 4}}})
/* VncEvent credentialsRequired(true, "Benutzername und Passwort") */
TDW_FFI_GOLDEN(event_credentials_required, "00000007010000001942656E75747A65726E616D6520756E642050617373776F7274",
               VncEvent{event::CredentialsRequired{true, "Benutzername und Passwort"}})
/* VncEvent disconnected("Verbindung getrennt", true) */
TDW_FFI_GOLDEN(event_disconnected, "000000080000001356657262696E64756E672067657472656E6E7401",
               VncEvent{event::Disconnected{"Verbindung getrennt", true}})
/* Device "hs/42" (see the codec test for every field) */
TDW_FFI_GOLDEN(device_full,
               "0000000568732F3432000000026873000000000000002A000000036E6173000000036E6173000000086E6173"
               "2D686F73740000000C6E61732E7461696C2E6E6574010000000A3130302E36342E302E3100000000056C696E"
               "757800000005616C69636501000000000000000500000001000000077461673A7372760101000000006553F1"
               "000001000000006B49D200000001010000000D312E322E332E343A3431363431010000000366726101000000"
               "000100000009302E302E302E302F30000000000000000000000001FFFFFFFFFFFFFFFF010000000761757468"
               "6B65790000000300000001001600000003737368010100000003000000000000000000000000000000000000",
               fixture::full_device())
/* Snapshot with device_full, one server state, a running LocalState, updatedAt 0 */
TDW_FFI_GOLDEN(snapshot_one_device,
               "000000010000000568732F3432000000026873000000000000002A000000036E6173000000036E6173000000"
               "086E61732D686F73740000000C6E61732E7461696C2E6E6574010000000A3130302E36342E302E3100000000"
               "056C696E757800000005616C69636501000000000000000500000001000000077461673A7372760101000000"
               "006553F1000001000000006B49D200000001010000000D312E322E332E343A34313634310100000003667261"
               "01000000000100000009302E302E302E302F30000000000000000000000001FFFFFFFFFFFFFFFF0100000007"
               "617574686B657900000003000000010016000000037373680101000000030000000000000000000000000000"
               "000000000000000100000002687300000004486F6D650000001268747470733A2F2F68732E6578616D706C65"
               "000001000100000004626F6F6D0000000001000000010101000000122F7573722F62696E2F7461696C736361"
               "6C650000000752756E6E696E6701000000087461696C2E6E657400000000000100000006312E36322E300000"
               "000000000000",
               fixture::snapshot_one_device())

/* Reader failures */
TDW_FFI_GOLDEN_FAILURE(connect_kind_junk, ConnectKind, "0000000200",
                       "junk data left in buffer after lifting (count: 1)")
TDW_FFI_GOLDEN_FAILURE(connect_kind_zero, ConnectKind, "00000000",
                       "Invalid ConnectKind enum value: 0")
TDW_FFI_GOLDEN_FAILURE(connect_kind_six, ConnectKind, "00000006",
                       "Invalid ConnectKind enum value: 6")
TDW_FFI_GOLDEN_FAILURE(settings_terminal_zero, Settings, "00000000",
                       "Invalid TerminalApp enum value: 0")
TDW_FFI_GOLDEN_FAILURE(settings_terminal_all_bits, Settings, "FFFFFFFF",
                       "Invalid TerminalApp enum value: -1")
TDW_FFI_GOLDEN_FAILURE(settings_vnc_handler_four, Settings, "000000010000000000000004",
                       "Invalid VncHandler enum value: 4")
TDW_FFI_GOLDEN_FAILURE(scope_five, CredentialScope, "00000005",
                       "Invalid CredentialScope enum value: 5")
TDW_FFI_GOLDEN_FAILURE(event_ten, VncEvent, "0000000A", "Invalid VncEvent enum value: 10")
TDW_FFI_GOLDEN_FAILURE(device_meta_favorite_two, DeviceMeta, "00000000000002",
                       "unexpected byte for Boolean")
TDW_FFI_GOLDEN_FAILURE(device_meta_alias_tag_two, DeviceMeta, "02",
                       "unexpected tag byte for Option")
TDW_FFI_GOLDEN_FAILURE(text_short, OptText, "01000000056162",
                       "not enough bytes remaining in buffer (2 < 5)")
TDW_FFI_GOLDEN_FAILURE(text_negative_length, OptText, "01FFFFFFFF6161616161",
                       "out of range integral type conversion attempted")
TDW_FFI_GOLDEN_FAILURE(text_invalid_utf8, OptText, "0100000002C328",
                       "invalid utf-8 sequence of 1 bytes from index 0")
TDW_FFI_GOLDEN_FAILURE(text_truncated_utf8, OptText, "0100000002E282",
                       "incomplete utf-8 byte sequence from index 0")
TDW_FFI_GOLDEN_FAILURE(list_count_beyond_data, TextList, "7FFFFFFF",
                       "not enough bytes remaining in buffer (0 < 4)")
TDW_FFI_GOLDEN_FAILURE(vnc_config_port_cut, VncConfig, "0000000161" "13",
                       "not enough bytes remaining in buffer (1 < 2)")
TDW_FFI_GOLDEN_FAILURE(empty_for_kind, ConnectKind, "", "not enough bytes remaining in buffer (0 < 4)")

#undef TDW_FFI_GOLDEN
#undef TDW_FFI_GOLDEN_ERROR
#undef TDW_FFI_GOLDEN_FAILURE
