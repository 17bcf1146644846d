// Hashes of the records, fed field by field in declared order.

#include <bit>
#include <string_view>
#include <type_traits>

#include "record_layout.h"

namespace tdw::bindings {
namespace {

// Combines values in the style of boost's hash_combine: the golden-ratio constant and shifts of
// the running seed spread each value over all the bits. The result depends on the order of the
// values, so the same fields fed in another order hash differently.
class Hasher {
 public:
  void mix(std::size_t value) noexcept {
    seed_ ^= value + 0x9e3779b97f4a7c15ull + (seed_ << 6) + (seed_ >> 2);
  }
  std::size_t value() const noexcept { return seed_; }

 private:
  std::size_t seed_ = 0;
};

// Declared ahead so that feed_one and the Feeder specializations can recurse into nested records,
// optionals, lists and variants.
template <class T>
void feed(Hasher& h, const T& value);

template <class T>
void feed_one(Hasher& h, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    h.mix(std::hash<std::string_view>{}(value));
  } else if constexpr (std::is_same_v<T, double>) {
    // -0.0 is mapped to 0.0 so that the two, which compare equal, also hash equally. Every other
    // value hashes by its bit pattern.
    h.mix(std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value)));
  } else if constexpr (std::is_enum_v<T>) {
    h.mix(static_cast<std::size_t>(value));
  } else if constexpr (std::is_same_v<T, FramePixels>) {
    // The length is mixed before the bytes, the same way as for lists.
    h.mix(value.size());
    h.mix(std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(value.data()), value.size())));
  } else if constexpr (std::is_integral_v<T>) {
    h.mix(std::hash<T>{}(value));
  } else {
    // Any other type is treated as a record: each field listed by wire::Fields is fed recursively,
    // in declared order.
    wire::Fields<T>::each(value, [&h](const auto& field) { feed(h, field); });
  }
}

template <class T>
struct Feeder {
  static void run(Hasher& h, const T& value) { feed_one(h, value); }
};

template <class T>
struct Feeder<std::optional<T>> {
  static void run(Hasher& h, const std::optional<T>& value) {
    // A presence flag is mixed first, so an empty optional hashes differently from one holding a
    // value that mixes in as zero.
    h.mix(value ? 1 : 0);
    if (value) feed(h, *value);
  }
};

template <class T>
struct Feeder<std::vector<T>> {
  static void run(Hasher& h, const std::vector<T>& value) {
    // The size is mixed first, so where a list ends is part of the hash of the record that
    // contains it.
    h.mix(value.size());
    for (const T& item : value) feed(h, item);
  }
};

template <class... Cases>
struct Feeder<std::variant<Cases...>> {
  static void run(Hasher& h, const std::variant<Cases...>& value) {
    // The alternative's index is mixed before its value, so two cases with equal contents still
    // hash differently.
    h.mix(value.index());
    std::visit([&h](const auto& alternative) { feed(h, alternative); }, value);
  }
};

template <class T>
void feed(Hasher& h, const T& value) {
  Feeder<T>::run(h, value);
}

} // namespace
} // namespace tdw::bindings

// Every record with a hash (the TDW_BINDINGS_HASHABLE lines of the public headers).
#define TDW_BINDINGS_RECORD_TYPES(X) \
  X(WebLink) X(DeviceMeta) X(PortStatus) X(Device) X(ServerState) X(LocalState) X(Snapshot) \
  X(Settings) X(ServerProfile) X(LocalProfile) X(ConnectOptions) X(Credential) X(scope::Device) \
  X(scope::Tag) X(scope::User) X(scope::Server) X(CredentialEntry) X(ResolvedCredential) \
  X(outcome::Launched) X(outcome::BuiltinVnc) X(PingResult) X(ServerTestResult) X(HsUser) \
  X(HsPreAuthKey) X(NewPreAuthKey) X(HsApiKey) X(HsPolicy) X(JoinCommands) X(VncConfig) \
  X(VncStats) X(FrameUpdate) X(event::Connected) X(event::Resized) X(event::FrameReady) \
  X(event::Cursor) X(event::Clipboard) X(event::Bell) X(event::CredentialsRequired) \
  X(event::Disconnected) X(event::Blocked)
// Defines std::hash<Type>::operator() for each listed record by feeding the whole record into a
// fresh Hasher.
#define TDW_BINDINGS_HASH(Type)                                  \
  std::size_t std::hash<tdw::bindings::Type>::operator()(        \
      const tdw::bindings::Type& value) const noexcept {         \
    tdw::bindings::Hasher h;                                     \
    tdw::bindings::feed(h, value);                               \
    return h.value();                                            \
  }
TDW_BINDINGS_RECORD_TYPES(TDW_BINDINGS_HASH)
