#include "ffi/wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <limits>
#include <map>
#include <stdexcept>

#include "ffi/buffer.h"
#include "tidewell_core.h"

// The largest single allocation through operator new, for the reservation test.
namespace {
std::atomic<std::size_t> g_largest_allocation{0};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tdw::ffi {
namespace {

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <class T>
std::vector<std::uint8_t> encoded(const T& value) {
  OwnedBuffer buffer(lower(value));
  auto bytes = buffer.bytes();
  return {bytes.begin(), bytes.end()};
}

Device full_device() {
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

// Each golden vector's value, checked both ways: written it gives exactly the
// bytes, and the bytes read back give the value.
struct GoldenCase {
  std::function<std::vector<std::uint8_t>()> write;
  std::function<void(std::span<const std::uint8_t>)> read_back;
};

template <class T>
GoldenCase golden(T value) {
  return {[value] { return encoded(value); },
          [value](std::span<const std::uint8_t> bytes) { EXPECT_EQ(read_whole<T>(bytes), value); }};
}

// CoreError and ConnectOutcome have no reader in the core: only written.
template <class T>
GoldenCase written_only(T value) {
  return {[value] { return encoded(value); }, [](std::span<const std::uint8_t>) {}};
}

std::map<std::string, GoldenCase> golden_values() {
  DeviceMeta meta;
  meta.alias = "Büro";
  meta.notes = "n";
  meta.favorite = true;
  meta.ssh_user = "root";
  meta.ssh_port = 2222;
  meta.rdp_port = 3389;
  meta.web_links = {WebLink{"a", ""}};
  meta.default_action = ConnectKind::Vnc;

  Snapshot empty_snapshot;
  empty_snapshot.updated_at = 1700000000;

  Snapshot one_device;
  one_device.devices = {full_device()};
  one_device.servers = {ServerState{"hs", "Home", "https://hs.example", std::nullopt, false, true,
                                    false, "boom", std::nullopt, 1, 1}};
  one_device.local.available = true;
  one_device.local.cli_path = "/usr/bin/tailscale";
  one_device.local.backend_state = "Running";
  one_device.local.tailnet = "tail.net";
  one_device.local.version = "1.62.0";

  HsPreAuthKey key;
  key.id = 7;
  key.key = "k";
  key.user = "alice";
  key.user_id = 3;
  key.reusable = true;
  key.expiration = -1;
  key.acl_tags = {"tag:a"};
  key.expired = true;

  return {
      {"empty_text_list", golden(std::vector<std::string>{})},
      {"absent_text", golden(std::optional<std::string>{})},
      {"present_empty_text", golden(std::optional<std::string>{""})},
      {"web_link_a", golden(WebLink{"a", ""})},
      {"connect_kind_vnc", golden(ConnectKind::Vnc)},
      {"scope_tag_s_t", golden(CredentialScope{scope::Tag{"s", "t"}})},
      {"frame_update_absent", golden(std::optional<vnc::FrameUpdate>{})},
      {"frame_update_1x1",
       golden(std::optional<vnc::FrameUpdate>{vnc::FrameUpdate{0, 0, 1, 1, 1, 1, {0, 0, 0, 0xFF}}})},
      {"ping_result_latency", golden(PingResult{true, "direct", std::nullopt, 1.5, "pong"})},
      {"event_frame_ready", golden(vnc::VncEvent{vnc::events::FrameReady{}})},
      {"event_bell", golden(vnc::VncEvent{vnc::events::Bell{}})},
      {"event_blocked", golden(vnc::VncEvent{vnc::events::Blocked{}})},
      {"snapshot_empty", golden(empty_snapshot)},
      {"error_unauthorized", written_only(CoreError::unauthorized())},
      {"error_not_found", written_only(CoreError::not_found("Server abc"))},
      {"settings_defaults", golden(Settings::defaults())},
      {"device_meta_full", golden(meta)},
      {"server_profile",
       golden(ServerProfile{"ab12cd34", "Home", "https://hs.example", std::nullopt, true})},
      {"credential_entry_server",
       golden(CredentialEntry{scope::Server{"s1"}, ConnectKind::Rdp, "u"})},
      {"resolved_credential_device",
       golden(ResolvedCredential{{"root", "geheim"}, scope::Device{"hs/1"}, "Gerät"})},
      {"connect_outcome_builtin_vnc",
       golden(ConnectOutcome{outcome::BuiltinVnc{"t", "127.0.0.1", 5900, std::nullopt, "p"}})},
      {"connect_outcome_launched", golden(ConnectOutcome{outcome::Launched{"SSH"}})},
      {"hs_pre_auth_key", golden(key)},
      {"server_test_result",
       golden(ServerTestResult{true, "0.23.0", false, std::nullopt, "ok"})},
      {"vnc_config", golden(vnc::VncConfig{"::1", 5999, std::nullopt, "pw", 10, true, "tight"})},
      {"vnc_stats", golden(vnc::VncStats{"Tight", 2.0, 0.5, 1024, 0.0})},
      {"event_connected", golden(vnc::VncEvent{vnc::events::Connected{1024, 768, "desk", "keine"}})},
      {"event_cursor", golden(vnc::VncEvent{vnc::events::Cursor{1, 1, 0, 0, {1, 2, 3, 4}}})},
      {"event_credentials_required",
       golden(vnc::VncEvent{vnc::events::CredentialsRequired{true, "Benutzername und Passwort"}})},
      {"event_disconnected",
       golden(vnc::VncEvent{vnc::events::Disconnected{"Verbindung getrennt", true}})},
      {"device_full", golden(full_device())},
      {"snapshot_one_device", golden(one_device)},
  };
}

struct GoldenBytes {
  const char* name;
  const char* hex;
};

const GoldenBytes kGolden[] = {
#define TDW_FFI_GOLDEN(name, hex) {#name, hex},
#include "data/ffi/golden_bytes.h"
};

TEST(Codec, GoldenVectorsBothWays) {
  auto values = golden_values();
  ASSERT_EQ(values.size(), std::size(kGolden));
  for (const auto& [name, hex] : kGolden) {
    SCOPED_TRACE(name);
    const auto found = values.find(name);
    ASSERT_NE(found, values.end());
    const auto bytes = from_hex(hex);
    EXPECT_EQ(found->second.write(), bytes);
    found->second.read_back(bytes);
  }
}

struct FailureCase {
  const char* name;
  std::function<void(std::span<const std::uint8_t>)> read;
  const char* hex;
  const char* text;
};

const FailureCase kFailures[] = {
#define TDW_FFI_GOLDEN_FAILURE(name, wire_type, hex, text) \
  {#name, [](std::span<const std::uint8_t> b) { (void)read_whole<wire::wire_type>(b); }, hex, text},
#include "data/ffi/golden_bytes.h"
};

TEST(Codec, EveryReaderFailureText) {
  for (const auto& c : kFailures) {
    SCOPED_TRACE(c.name);
    const auto bytes = from_hex(c.hex);
    try {
      c.read(bytes);
      ADD_FAILURE() << "read succeeded";
    } catch (const ReadError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(Codec, VariantNumbersOfEveryReadEnumeration) {
  struct Case {
    std::function<void(std::span<const std::uint8_t>)> read;
    std::int32_t first_bad;
    const char* name;
  };
  const Case cases[] = {
      {[](auto b) { (void)read_whole<ConnectKind>(b); }, 6, "ConnectKind"},
      {[](auto b) { (void)read_whole<TerminalApp>(b); }, 6, "TerminalApp"},
      {[](auto b) { (void)read_whole<VncHandler>(b); }, 4, "VncHandler"},
      {[](auto b) { (void)read_whole<CredentialScope>(b); }, 5, "CredentialScope"},
      {[](auto b) { (void)read_whole<vnc::VncEvent>(b); }, 10, "VncEvent"},
  };
  for (const auto& c : cases) {
    for (const std::int32_t number : {0, c.first_bad, std::numeric_limits<std::int32_t>::min()}) {
      Writer w;
      w.put_int(number);
      OwnedBuffer buffer(w.release());
      try {
        c.read(buffer.bytes());
        ADD_FAILURE() << c.name << " " << number;
      } catch (const ReadError& e) {
        EXPECT_EQ(e.what(), "Invalid " + std::string(c.name) + " enum value: " + std::to_string(number));
      }
    }
  }
}

TEST(Codec, Utf8CheckFollowsTheStandardRules) {
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {{'a', 0xC3, 0xBC, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, nullptr},
      {{0xC0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},        // overlong
      {{'a', 0xED, 0xA0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 1"}, // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"}, // > U+10FFFF
      {{0xE2, 0x82, 0x41}, "invalid utf-8 sequence of 2 bytes from index 0"},
      {{0xF0, 0x9F, 0x98}, "incomplete utf-8 byte sequence from index 0"},
      {{0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& [bytes, text] : cases) {
    if (text == nullptr) {
      EXPECT_NO_THROW(check_utf8(bytes));
      continue;
    }
    try {
      check_utf8(bytes);
      ADD_FAILURE() << text;
    } catch (const ReadError& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

TEST(Codec, UnsignedEightBitTakesEveryByteAndWideIntegersAreBigEndian) {
  Settings s = Settings::defaults();
  s.vnc_quality = 0xFF;
  s.refresh_interval_secs = 0x01020304;
  EXPECT_EQ(read_whole<Settings>(encoded(s)), s);
  EXPECT_EQ(encoded(std::int64_t{-2}), from_hex("FFFFFFFFFFFFFFFE"));
  EXPECT_EQ(encoded(std::uint16_t{0x1234}), from_hex("1234"));
}

// A list's count is only a claim: the reader reserves no more memory than
// the bytes that follow it, however large the count.
TEST(Codec, ListReservationIsBoundedByTheBytesThatFollow) {
  std::vector<std::uint8_t> bytes(std::size_t{1} << 20, 0xFF);
  bytes[0] = 0x7F; // count 2^31 - 1; the first element's length is negative
  const std::pair<const char*, std::function<void()>> lists[] = {
      {"texts", [&] { (void)read_whole<wire::TextList>(bytes); }},
      {"users", [&] { (void)read_whole<wire::HsUserList>(bytes); }},
      {"devices", [&] { (void)read_whole<std::vector<Device>>(bytes); }},
      {"ports", [&] { (void)read_whole<wire::PortStatusList>(bytes); }},
  };
  for (const auto& [name, read] : lists) {
    g_largest_allocation = 0;
    EXPECT_THROW(read(), ReadError) << name;
    EXPECT_LE(g_largest_allocation.load(), bytes.size()) << name;
  }
}

TEST(Codec, OversizedByteStringIsAFaultNotAWrongCount) {
  Writer w;
  EXPECT_THROW(w.put_length(std::size_t{1} << 31), std::length_error);
  EXPECT_NO_THROW(w.put_length((std::size_t{1} << 31) - 1));
}

} // namespace
} // namespace tdw::ffi
