// The bindings' record layouts held against the core's, field by field: each
// field gets the same value on both sides by its name, and both sides must
// then write exactly the same bytes, which the bindings read back. A field
// missing, added or moved on either side changes the bytes.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "bindings_test_util.h"
#include "ffi/buffer.h"
#include "ffi/wire.h"
#include "record_layout.h"

// The core's records under the names the bindings use.
namespace core_records {
using namespace tdw;
using namespace tdw::vnc;
namespace event = tdw::vnc::events;
} // namespace core_records

namespace tdw::bindings::testing {
namespace {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

template <class V, std::size_t... I>
void fill_case(V& value, std::size_t index, int& seed, std::index_sequence<I...>);

// Gives a value a distinct content that follows from `seed`.
template <class T>
void fill(T& value, int& seed) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = "f" + std::to_string(seed++);
  } else if constexpr (std::is_same_v<T, bool>) {
    value = seed++ % 2 == 1;
  } else if constexpr (std::is_same_v<T, double>) {
    value = seed++ + 0.25;
  } else if constexpr (std::is_enum_v<T>) {
    value = static_cast<T>(seed++ % 3);
  } else if constexpr (std::is_integral_v<T>) {
    value = static_cast<T>(seed++);
  } else if constexpr (IsOptional<T>::value) {
    value.emplace();
    fill(*value, seed);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> || std::is_same_v<T, FramePixels>) {
    value = {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed + 1)};
    seed += 2;
  } else if constexpr (IsVector<T>::value) {
    value.resize(1);
    fill(value[0], seed);
  } else if constexpr (IsVariant<T>::value) {
    fill_case(value, static_cast<std::size_t>(seed++) % std::variant_size_v<T>, seed,
              std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (HasLayout<T>) {
    Layout<T>::each(value, [&seed](auto& field) { fill(field, seed); });
  } else {
    ffi::Fields<T>::each(value, [&seed](auto& field) { fill(field, seed); });
  }
}

template <class V, std::size_t... I>
void fill_case(V& value, std::size_t index, int& seed, std::index_sequence<I...>) {
  ((index == I ? (void)fill(value.template emplace<I>(), seed) : void()), ...);
}

template <class Core, class Ours>
void expect_same_layout(const Core& core_value, const Ours& ours) {
  ffi::OwnedBuffer written(ffi::lower(core_value));
  const auto core_bytes = written.bytes();
  const std::vector<std::uint8_t> theirs(core_bytes.begin(), core_bytes.end());
  ByteWriter w;
  encode(w, ours);
  EXPECT_EQ(to_hex(w.bytes()), to_hex(theirs));
  ByteReader r(theirs);
  EXPECT_EQ(decode<Ours>(r), ours);
  EXPECT_EQ(r.remaining(), 0u);
}

// Several seeds, so that each optional, variant and enumeration field is
// seen in more than one form.
#define TDW_LAYOUT_FILL_BOTH(name)    \
  {                                   \
    int core_seed = seed;             \
    fill(core_value.name, core_seed); \
    fill(ours.name, seed);            \
  }
#define TDW_LAYOUT_TEST(Name, Type)                              \
  TEST(Layout, Name) {                                           \
    for (int start : {1, 2, 3}) {                                \
      core_records::Type core_value{};                           \
      Type ours{};                                               \
      [[maybe_unused]] int seed = start;                         \
      TDW_BINDINGS_FIELDS_##Name(TDW_LAYOUT_FILL_BOTH)           \
      expect_same_layout(core_value, ours);                      \
    }                                                            \
  }
TDW_BINDINGS_RECORD_TYPES(TDW_LAYOUT_TEST)

TEST(Layout, EnumerationsAndVariantsHaveTheCoresCases) {
  EXPECT_EQ(EnumCount<ConnectKind>::value, ffi::EnumCount<tdw::ConnectKind>::value);
  EXPECT_EQ(EnumCount<DeviceSource>::value, ffi::EnumCount<tdw::DeviceSource>::value);
  EXPECT_EQ(EnumCount<TerminalApp>::value, ffi::EnumCount<tdw::TerminalApp>::value);
  EXPECT_EQ(EnumCount<VncHandler>::value, ffi::EnumCount<tdw::VncHandler>::value);
  EXPECT_EQ(std::variant_size_v<CredentialScope>, std::variant_size_v<tdw::CredentialScope>);
  EXPECT_EQ(std::variant_size_v<ConnectOutcome>, std::variant_size_v<tdw::ConnectOutcome>);
  EXPECT_EQ(std::variant_size_v<VncEvent>, std::variant_size_v<tdw::vnc::VncEvent>);
  // The last case of each reads back as itself.
  ffi::OwnedBuffer sftp(ffi::lower(tdw::ConnectKind::Sftp));
  ByteReader r(sftp.bytes());
  EXPECT_EQ(decode<ConnectKind>(r), ConnectKind::Sftp);
}

} // namespace
} // namespace tdw::bindings::testing
