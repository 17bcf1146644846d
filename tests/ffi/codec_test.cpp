/*
 * Checks the wire codec in both directions against a shared fixture of golden vectors: each named
 * value must encode to exactly its hex bytes and, where a reader exists, decode back to an equal
 * value. The fixture header is included several times under different macros, once to build the
 * name-to-value map and once to build the name-to-hex table, and the two are then matched by name.
 * Further tests pin the exact texts of reader failures, of enumeration range errors and of UTF-8
 * checking, and the big-endian layout of integers. They also check that a list's claimed count
 * cannot make the reader allocate beyond the bytes present, measured through a replaced global
 * operator new.
 */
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
// Written only by the replaced operator new below and reset before each read in the reservation
// test, so it holds that read's peak request.
std::atomic<std::size_t> g_largest_allocation{0};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Raises the recorded maximum before allocating: compare_exchange_weak refreshes seen on failure,
// so the loop retries while another thread slipped in a smaller value and ends once the stored
// value is at least size; e.g. seen 4096 and size 64 skips the loop entirely.
void* operator new(std::size_t size) {
  std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
  }
  // A zero-byte request is rounded up to one byte so a distinct non-null pointer can still be
  // returned.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms release through free, matching the malloc in operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tdw::ffi {
namespace {

// Takes two hex digits per byte and drops a trailing odd digit, so "ABC" yields the single byte
// 0xAB.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <class T>
std::vector<std::uint8_t> encoded(const T& value) {
  // The bytes are copied out of the owned buffer, so the returned vector stays valid after the
  // buffer is released at the end of this function.
  OwnedBuffer buffer(lower(value));
  auto bytes = buffer.bytes();
  return {bytes.begin(), bytes.end()};
}

// The fixture's values are written with the bindings' names of the VNC records.
using vnc::FrameUpdate;
using vnc::VncConfig;
using vnc::VncEvent;
using vnc::VncStats;
namespace event = vnc::events;

#define TDW_FFI_GOLDEN_BUILDERS
#include "data/codec/golden_vectors.h"

// Each golden vector's value, checked both ways: written it gives exactly the
// bytes, and the bytes read back give the value.
struct GoldenCase {
  // Encodes the captured value afresh on each call.
  std::function<std::vector<std::uint8_t>()> write;
  // Decodes the given bytes and compares the result with the captured value through EXPECT_EQ, so
  // a mismatch is reported without stopping the loop.
  std::function<void(std::span<const std::uint8_t>)> read_back;
};

template <class T>
GoldenCase golden(T value) {
  // Both lambdas capture the value by copy, so a case stays usable after the builder's temporaries
  // are gone.
  return {[value] { return encoded(value); },
          [value](std::span<const std::uint8_t> bytes) { EXPECT_EQ(read_whole<T>(bytes), value); }};
}

// CoreError and ConnectOutcome have no reader in the core: only written.
template <class T>
GoldenCase written_only(T value) {
  return {[value] { return encoded(value); }, [](std::span<const std::uint8_t>) {}};
}

// One map entry per TDW_FFI_GOLDEN line of the fixture, plus two error cases added by hand; their
// names must match the fixture's error vectors, which appear in kGolden but have no builder here.
std::map<std::string, GoldenCase> golden_values() {
  return {
#define TDW_FFI_GOLDEN(name, hex, ...) {#name, golden(__VA_ARGS__)},
#include "data/codec/golden_vectors.h"
      {"error_unauthorized", written_only(CoreError::unauthorized())},
      {"error_not_found", written_only(CoreError::not_found("Server abc"))},
  };
}

struct GoldenBytes {
  const char* name;
  const char* hex;
};

// The fixture expanded again keeping only name and hex, this time including the error vectors.
const GoldenBytes kGolden[] = {
#define TDW_FFI_GOLDEN(name, hex, ...) {#name, hex},
#define TDW_FFI_GOLDEN_ERROR(name, hex) {#name, hex},
#include "data/codec/golden_vectors.h"
};

// The fixture writes the default settings out for the bindings' side.
TEST(Codec, GoldenDefaultSettingsAreTheCoresDefaults) {
  EXPECT_EQ(fixture::default_settings(), Settings::defaults());
}

TEST(Codec, GoldenVectorsBothWays) {
  auto values = golden_values();
  // Equal sizes plus a successful find for every name prove the two tables hold the same names; a
  // duplicate name would collapse in the map, shrink it, and fail here.
  ASSERT_EQ(values.size(), std::size(kGolden));
  for (const auto& [name, hex] : kGolden) {
    SCOPED_TRACE(name);
    const auto found = values.find(name);
    ASSERT_NE(found, values.end());
    const auto bytes = from_hex(hex);
    EXPECT_EQ(found->second.write(), bytes);
    // For written-only cases this does nothing, so only the encoding is checked.
    found->second.read_back(bytes);
  }
}

struct FailureCase {
  const char* name;
  std::function<void(std::span<const std::uint8_t>)> read;
  const char* hex;
  const char* text;
};

// Each entry becomes a reader of the named wire type that discards its result; only the text of
// the thrown ReadError is compared.
const FailureCase kFailures[] = {
#define TDW_FFI_GOLDEN_FAILURE(name, wire_type, hex, text) \
  {#name, [](std::span<const std::uint8_t> b) { (void)read_whole<wire::wire_type>(b); }, hex, text},
#include "data/codec/golden_vectors.h"
};

TEST(Codec, EveryReaderFailureText) {
  for (const auto& c : kFailures) {
    SCOPED_TRACE(c.name);
    const auto bytes = from_hex(c.hex);
    try {
      c.read(bytes);
      // Reached only when the read did not throw; an exception other than ReadError escapes and
      // fails the test.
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
    // Zero, the first number past the last variant and the most negative int32 must all be
    // rejected, so zero is outside every enumeration listed.
    for (const std::int32_t number : {0, c.first_bad, std::numeric_limits<std::int32_t>::min()}) {
      Writer w;
      // Only the four-byte number is written, which is the whole input the enumeration reader
      // sees.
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
  // A null text marks input that must pass; every other entry gives the exact message, with the
  // byte count and start index of the first bad sequence.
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
  // 0xFF shows the eight-bit field round-trips as 255, and the four distinct bytes of 0x01020304
  // make any byte-order mistake visible.
  s.vnc_quality = 0xFF;
  s.refresh_interval_secs = 0x01020304;
  EXPECT_EQ(read_whole<Settings>(encoded(s)), s);
  // Minus two in 64 bits is all ones except the lowest bit, written most significant byte first.
  EXPECT_EQ(encoded(std::int64_t{-2}), from_hex("FFFFFFFFFFFFFFFE"));
  EXPECT_EQ(encoded(std::uint16_t{0x1234}), from_hex("1234"));
}

// A list's count is only a claim: the reader reserves no more memory than
// the bytes that follow it, however large the count.
TEST(Codec, ListReservationIsBoundedByTheBytesThatFollow) {
  // One mebibyte of filler sets the bound: the largest single allocation during each read must not
  // exceed this size.
  std::vector<std::uint8_t> bytes(std::size_t{1} << 20, 0xFF);
  bytes[0] = 0x7F; // count 2^31 - 1; the first element's length is negative
  const std::pair<const char*, std::function<void()>> lists[] = {
      {"texts", [&] { (void)read_whole<wire::TextList>(bytes); }},
      {"users", [&] { (void)read_whole<wire::HsUserList>(bytes); }},
      {"devices", [&] { (void)read_whole<std::vector<Device>>(bytes); }},
      {"ports", [&] { (void)read_whole<wire::PortStatusList>(bytes); }},
  };
  for (const auto& [name, read] : lists) {
    // Reset per list so each reader's peak is measured on its own.
    g_largest_allocation = 0;
    EXPECT_THROW(read(), ReadError) << name;
    EXPECT_LE(g_largest_allocation.load(), bytes.size()) << name;
  }
}

TEST(Codec, OversizedByteStringIsAFaultNotAWrongCount) {
  Writer w;
  // The bound sits exactly at the largest signed 32-bit length: 2^31 throws length_error instead
  // of being written as a wrapped count, while 2^31 - 1 is accepted.
  EXPECT_THROW(w.put_length(std::size_t{1} << 31), std::length_error);
  EXPECT_NO_THROW(w.put_length((std::size_t{1} << 31) - 1));
}

} // namespace
} // namespace tdw::ffi
