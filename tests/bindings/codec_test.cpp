// The byte encoding on the user interface's side: the golden vectors shared
// with the core's codec tests, the readers' faults, and lifting and lowering
// through real core buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "bindings_test_util.h"
#include "buffers.h"
#include "record_layout.h"
#include "tidewell/detail/interface_signatures.h"

namespace tdw::bindings::testing {
namespace {

using Fault = BoundaryFault::Kind;

template <class T>
std::vector<std::uint8_t> encoded(const T& value) {
  ByteWriter w;
  encode(w, value);
  return w.bytes();
}

// One whole value from the bytes, as lift reads it, without a core buffer.
template <class T>
T read_whole(const std::vector<std::uint8_t>& bytes) {
  ByteReader r(bytes);
  T value = decode<T>(r);
  if (r.remaining() != 0) throw BoundaryFault(Fault::IncompleteData);
  return value;
}

template <class T, class F>
void expect_fault(Fault kind, F&& read) {
  try {
    (void)read();
    ADD_FAILURE() << "no fault";
  } catch (const BoundaryFault& fault) {
    EXPECT_EQ(fault.kind(), kind) << fault.what();
  }
}

#define TDW_FFI_GOLDEN_BUILDERS
#include "data/codec/golden_vectors.h"
using fixture::full_device;

// Each golden vector's value: written it gives exactly the bytes, and the
// bytes read back give the value.
using GoldenCheck = std::function<void(const std::vector<std::uint8_t>&)>;

template <class T>
GoldenCheck both_ways(T value) {
  return [value](const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(to_hex(encoded(value)), to_hex(bytes));
    EXPECT_EQ(read_whole<T>(bytes), value);
  };
}

// Errors are only read on this side.
GoldenCheck read_error(ErrorKind kind, std::string message) {
  return [kind, message](const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(read_whole<CoreError>(bytes), CoreError(kind, message));
  };
}

std::map<std::string, GoldenCheck> golden_checks() {
  return {
#define TDW_FFI_GOLDEN(name, hex, ...) {#name, both_ways(__VA_ARGS__)},
#include "data/codec/golden_vectors.h"
      {"error_unauthorized",
       read_error(ErrorKind::Unauthorized, "API-Key ungültig oder abgelaufen (401)")},
      {"error_not_found", read_error(ErrorKind::NotFound, "Nicht gefunden: Server abc")},
  };
}

TEST(Codec, GoldenVectorsBothWays) {
  const auto checks = golden_checks();
  std::size_t seen = 0;
#define TDW_FFI_GOLDEN_CHECK(name, hex)                                      \
  {                                                                          \
    SCOPED_TRACE(#name);                                                     \
    auto it = checks.find(#name);                                            \
    if (it == checks.end()) {                                                \
      ADD_FAILURE() << "golden vector without a value here";                 \
    } else {                                                                 \
      it->second(from_hex(hex));                                             \
      ++seen;                                                                \
    }                                                                        \
  }
#define TDW_FFI_GOLDEN(name, hex, ...) TDW_FFI_GOLDEN_CHECK(name, hex)
#define TDW_FFI_GOLDEN_ERROR(name, hex) TDW_FFI_GOLDEN_CHECK(name, hex)
#include "data/codec/golden_vectors.h"
#undef TDW_FFI_GOLDEN_CHECK
  EXPECT_EQ(seen, checks.size());
}

// What the bindings make of the bytes the core's readers refuse: a value
// (the bindings read any non-zero boolean byte as true and replace invalid
// UTF-8) or one of their faults.
template <class T>
std::string outcome_of(const std::vector<std::uint8_t>& bytes) {
  try {
    return "value " + to_hex(encoded(read_whole<T>(bytes)));
  } catch (const BoundaryFault& fault) {
    return fault.what();
  }
}

TEST(Codec, BytesTheCoreRefuses) {
  const std::string overflow = "Reading the requested value would read past the end of the buffer";
  const std::string enum_case = "Raw enum value doesn't match any cases";
  const std::map<std::string, std::string> expected = {
      {"connect_kind_junk", "The buffer still has data after lifting its containing value"},
      {"connect_kind_zero", enum_case},
      {"connect_kind_six", enum_case},
      {"settings_terminal_zero", enum_case},
      {"settings_terminal_all_bits", enum_case},
      {"settings_vnc_handler_four", enum_case},
      {"scope_five", enum_case},
      {"event_ten", enum_case},
      // favorite 02 reads as true; the record then ends early.
      {"device_meta_favorite_two", overflow},
      {"device_meta_alias_tag_two", "Unexpected optional tag; should be 0 or 1"},
      {"text_short", overflow},
      {"text_invalid_utf8", "value 0100000004EFBFBD28"},
      {"text_truncated_utf8", "value 0100000003EFBFBD"},
      {"list_count_beyond_data", overflow},
      {"vnc_config_port_cut", overflow},
      {"empty_for_kind", overflow},
  };
  std::size_t seen = 0;
#define TDW_FFI_GOLDEN_FAILURE(name, wire_type, hex, core_text)                    \
  if (std::string_view(#name) != "text_negative_length") {                        \
    SCOPED_TRACE(#name);                                                           \
    EXPECT_EQ(outcome_of<wire::wire_type>(from_hex(hex)), expected.at(#name));     \
    ++seen;                                                                        \
  }
#include "data/codec/golden_vectors.h"
  EXPECT_EQ(seen, expected.size());
}

TEST(CodecDeathTest, NegativeLengthOrCountStopsTheProcess) {
  EXPECT_DEATH(read_whole<std::optional<std::string>>(from_hex("01FFFFFFFF6161616161")),
               "negative length or count");
  EXPECT_DEATH(read_whole<std::vector<std::string>>(from_hex("80000000")),
               "negative length or count");
}

TEST(Codec, FixedLayouts) {
  EXPECT_EQ(to_hex(encoded(PortStatus{22, "ssh", true, std::nullopt})), "00160000000373736801" "00");
  EXPECT_EQ(to_hex(encoded(ConnectOptions{})), "000000");
  EXPECT_EQ(encoded(FrameUpdate{1, 2, 3, 4, 5, 6, {}}).size(), 28u);
  EXPECT_EQ(encoded(WebLink{"a", "b"}), encoded(Credential{"a", "b"}));
  EXPECT_EQ(to_hex(encoded(std::string())), "00000000");
  EXPECT_EQ(encoded(ConnectKind::Sftp), encoded(TerminalApp::Custom));
  EXPECT_EQ(to_hex(encoded(ConnectKind::Sftp)), "00000005");
  EXPECT_EQ(to_hex(encoded(CredentialScope{scope::Server{"s1"}})), "00000004000000027331");
  const auto builtin = encoded(ConnectOutcome{outcome::BuiltinVnc{"t", "h", 1, {}, {}}});
  EXPECT_EQ(to_hex({builtin.end() - 4, builtin.end()}), "00010000");
  EXPECT_EQ(to_hex(encoded(VncEvent{event::Cursor{}})), "00000004" + std::string(40, '0'));
}

TEST(Codec, ReaderEdgeCases) {
  // Any non-zero boolean byte is true; an optional tag other than 0 and 1 is a fault.
  EXPECT_TRUE(read_whole<bool>({0x02}));
  expect_fault<std::optional<bool>>(Fault::UnexpectedOptionalTag,
                                    [] { return read_whole<std::optional<bool>>({0x02}); });
  // A fault leaves the offset where it was; a read that ends at the end succeeds.
  const std::vector<std::uint8_t> three{1, 2, 3};
  ByteReader r(three);
  expect_fault<std::uint32_t>(Fault::BufferOverflow, [&] { return r.read_int<std::uint32_t>(); });
  EXPECT_EQ(r.read_int<std::uint16_t>(), 0x0102);
  EXPECT_EQ(r.read_int<std::uint8_t>(), 3);
  // Bytes after a whole value, and a buffer that ends inside a string.
  auto credential = encoded(Credential{"u", "p"});
  credential.push_back(0);
  expect_fault<Credential>(Fault::IncompleteData, [&] { return read_whole<Credential>(credential); });
  credential.erase(credential.end() - 2, credential.end());
  expect_fault<Credential>(Fault::BufferOverflow, [&] { return read_whole<Credential>(credential); });
  // Tags outside the cases fail before anything further is read.
  for (const char* hex : {"00000000", "00000006"})
    expect_fault<ConnectKind>(Fault::UnexpectedEnumCase,
                              [&] { return read_whole<ConnectKind>(from_hex(hex)); });
  expect_fault<DeviceSource>(Fault::UnexpectedEnumCase,
                             [] { return read_whole<DeviceSource>(from_hex("00000004")); });
  expect_fault<CoreError>(Fault::UnexpectedEnumCase,
                          [] { return read_whole<CoreError>(from_hex("0000000A00000000")); });
  // Reals keep their exact bit pattern.
  for (double d : {-0.0, std::numeric_limits<double>::quiet_NaN(), 1e-310}) {
    const double back = read_whole<double>(encoded(d));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d));
  }
}

TEST(Codec, InvalidUtf8IsReplaced) {
  struct Case {
    const char* hex;
    const char* text;
  };
  const Case cases[] = {
      {"FF", "\uFFFD"},
      {"61C0806263", "a\uFFFD\uFFFDbc"},         // overlong form: two bytes, two replacements
      {"EDA080", "\uFFFD\uFFFD\uFFFD"},           // a surrogate
      {"F4908080", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
      {"E282", "\uFFFD"},                         // one truncated sequence, one replacement
      {"E282AC", "\u20AC"},
      {"F09F9982", "\U0001F642"},
      {"C3A4E2", "\u00E4\uFFFD"},
      {"", ""},
      {"616263646566676869", "abcdefghi"},
      {"6162636465666768FF696A6B6C6D6E6F70E282AC", "abcdefgh\uFFFDijklmnop\u20AC"}, // runs around a fault
      {"FFFF61", "\uFFFD\uFFFDa"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(from_hex(c.hex)), c.text) << c.hex;
}

TEST(Codec, LiftAndLowerThroughCoreBuffers) {
  const Credential credential{"root", "geheim"};
  EXPECT_EQ(lift<Credential>(lower(credential)), credential);

  // A fault while lifting still gives the buffer back (the leak checker
  // would report it otherwise).
  auto bytes = encoded(credential);
  bytes.push_back(7);
  expect_fault<Credential>(Fault::IncompleteData,
                           [&] { return lift<Credential>(buffer_from_bytes(bytes)); });
  expect_fault<ConnectKind>(Fault::UnexpectedEnumCase,
                            [] { return lift<ConnectKind>(buffer_from_bytes(from_hex("00000009"))); });

  // Whole texts travel without a length.
  const TidewellCoreBuffer empty = lower_text("");
  EXPECT_EQ(empty.len, 0u);
  EXPECT_EQ(lift_text(empty), "");
  EXPECT_EQ(lift_text(buffer_from_bytes(from_hex("73736820FF"))), "ssh \uFFFD");
}

// A snapshot from the core is read into the device storage of the snapshot
// handed back last, the devices read over whatever it held (more or fewer
// devices, each with more or less); a list gets room for all of its
// elements at once.
TEST(Codec, SnapshotsAreReadIntoTheStorageHandedBack) {
  Snapshot sent;
  sent.devices = {full_device(), Device{}, full_device()};
  sent.devices[2].key = "hs/43";
  sent.updated_at = 1800000000;

  Snapshot old;
  old.devices.assign(5, full_device());
  old.devices.reserve(20);
  const Device* const storage = old.devices.data();
  recycleSnapshot(std::move(old));
  const Snapshot lifted = lift<Snapshot>(lower(sent));
  EXPECT_EQ(lifted, sent);
  EXPECT_EQ(lifted.devices.data(), storage);
  EXPECT_NE(lift<Snapshot>(lower(sent)).devices.data(), storage) << "handed out once";

  // Fewer devices than sent, their texts, lists and optional values absent
  // where the sent ones have them and the other way round.
  Snapshot fewer;
  fewer.devices = {Device{}, full_device()};
  fewer.devices[1].tags = {"tag:a", "tag:b", "tag:c", "tag:d"};
  recycleSnapshot(std::move(fewer));
  EXPECT_EQ(lift<Snapshot>(lower(sent)), sent);

  std::vector<Device> many(300, full_device());
  const std::vector<Device> read = read_whole<std::vector<Device>>(encoded(many));
  EXPECT_EQ(read, many);
  EXPECT_EQ(read.capacity(), many.size());
}

// The snapshot the core keeps, read back after a change of a device's
// details, is read as a refresh's is: into the storage handed back.
TEST(Codec, TheKeptSnapshotIsReadIntoTheStorageHandedBack) {
  Snapshot sent;
  sent.devices = {full_device(), Device{}};
  Snapshot old;
  old.devices.assign(4, full_device());
  const Device* const storage = old.devices.data();
  recycleSnapshot(std::move(old));
  const std::optional<Snapshot> lifted = lift<std::optional<Snapshot>>(lower(std::optional<Snapshot>(sent)));
  ASSERT_TRUE(lifted.has_value());
  EXPECT_EQ(*lifted, sent);
  EXPECT_EQ(lifted->devices.data(), storage);
  EXPECT_EQ(lift<std::optional<Snapshot>>(lower(std::optional<Snapshot>())), std::nullopt);
  const std::vector<std::uint8_t> bad_tag{2};
  const std::vector<std::uint8_t> none_and_more{0, 0};
  expect_fault<Snapshot>(Fault::UnexpectedOptionalTag,
                         [&] { return lift<std::optional<Snapshot>>(buffer_from_bytes(bad_tag)); });
  expect_fault<Snapshot>(Fault::IncompleteData,
                         [&] { return lift<std::optional<Snapshot>>(buffer_from_bytes(none_and_more)); });
}

// A large snapshot's devices are read in slices side by side: the snapshot a
// plain read gives, over storage handed back with fewer or more devices, and
// the fault a plain read meets.
TEST(Codec, ALargeSnapshotIsReadInSlicesAsAPlainReadReadsIt) {
  Snapshot sent;
  for (int i = 0; i < 10'000; ++i) {
    Device d = i % 3 == 0 ? full_device() : Device{};
    d.key = "hs/" + std::to_string(i);
    d.tags.assign(static_cast<std::size_t>(i % 4), "tag:t" + std::to_string(i));
    sent.devices.push_back(std::move(d));
  }
  sent.devices[9000].register_method = "MARKER";
  sent.servers.resize(2);
  sent.servers[1].name = "zwei";
  sent.updated_at = 1800000000;
  for (std::size_t kept : {0, 9'000, 12'000}) {
    Snapshot old;
    old.devices.assign(kept, full_device());
    recycleSnapshot(std::move(old));
    EXPECT_EQ(lift<Snapshot>(lower(sent)), sent) << kept;
  }

  const std::vector<std::uint8_t> bytes = encoded(sent);
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 3);
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  // The device source right after the marker: a case number only a read
  // checks, in the third slice.
  std::vector<std::uint8_t> bad_case = bytes;
  const std::string_view marker = "MARKER";
  const auto at = std::search(bad_case.begin(), bad_case.end(), marker.begin(), marker.end()) + 6;
  std::fill(at, at + 4, std::uint8_t{0x7F});
  for (const auto& [kind, broken] : {std::pair{Fault::BufferOverflow, cut}, std::pair{Fault::IncompleteData, longer},
                                     std::pair{Fault::UnexpectedEnumCase, bad_case}}) {
    expect_fault<Snapshot>(kind, [&] { return read_whole<Snapshot>(broken); });
    expect_fault<Snapshot>(kind, [&] { return lift<Snapshot>(buffer_from_bytes(broken)); });
  }
}

TEST(Records, EqualityAndHashAgree) {
  PingResult zero{true, "direct", std::nullopt, 0.0, "r"};
  PingResult negative_zero = zero;
  negative_zero.latency_ms = -0.0;
  EXPECT_EQ(zero, negative_zero);
  EXPECT_EQ(std::hash<PingResult>{}(zero), std::hash<PingResult>{}(negative_zero));

  PingResult nan = zero;
  nan.latency_ms = std::numeric_limits<double>::quiet_NaN();
  const PingResult nan_copy = nan;
  EXPECT_NE(nan, nan_copy);

  Device with_address = full_device();
  Device empty_address = with_address;
  empty_address.ipv4 = "";
  with_address.ipv4.reset();
  EXPECT_NE(with_address, empty_address);
  EXPECT_NE(std::hash<Device>{}(with_address), std::hash<Device>{}(empty_address));

  Device reordered = full_device();
  reordered.tags = {"b", "a"};
  Device ordered = full_device();
  ordered.tags = {"a", "b"};
  EXPECT_NE(reordered, ordered);
  Device favourite = full_device();
  favourite.meta.favorite = true;
  EXPECT_NE(favourite, full_device());
  EXPECT_EQ(std::hash<Device>{}(full_device()), std::hash<Device>{}(Device(full_device())));

  ServerTestResult absent{true, std::nullopt, std::nullopt, std::nullopt, ""};
  ServerTestResult refused = absent;
  refused.api_ok = false;
  EXPECT_NE(absent, refused);

  EXPECT_NE(ResolvedCredential({{"u", "p"}, scope::Device{"s"}, "x"}),
            ResolvedCredential({{"u", "p"}, scope::Server{"s"}, "x"}));
  EXPECT_NE(CoreError(ErrorKind::Api, "m"), CoreError(ErrorKind::Network, "m"));
  EXPECT_EQ(CoreError(ErrorKind::Api, "m"), CoreError(ErrorKind::Api, "m"));
}

} // namespace
} // namespace tdw::bindings::testing
