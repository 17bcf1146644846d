/*
 * Converts AdminSection to and from its raw text, and hashes SidebarItem so that SidebarItemHash
 * can key unordered containers with it.
 */
#include "model/view_state.h"

#include <functional>

namespace tdw::app {

// The switch covers every enumerator; the trailing return only catches a value outside the enum,
// such as one made by a cast, and reads it as "users".
std::string_view rawValue(AdminSection section) {
  switch (section) {
  case AdminSection::Users: return "users";
  case AdminSection::Keys: return "keys";
  case AdminSection::Policy: return "policy";
  case AdminSection::ApiKeys: return "apiKeys";
  }
  return "users";
}

// Parsing goes through rawValue, so the texts are written in one place only.
std::optional<AdminSection> adminSectionFromRaw(std::string_view raw) {
  for (AdminSection section : kAdminSections) {
    if (rawValue(section) == raw) return section;
  }
  return std::nullopt;
}

namespace {

// Mixes `value` into `seed` with shifts of the seed itself, so the same parts combined in a
// different order give a different hash.
void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashText(const std::string& text) { return std::hash<std::string>{}(text); }

} // namespace

std::size_t hashValue(const SidebarItem& item) {
  // Seeding with the variant index gives All, Online and Favorites the hashes 0, 1 and 2, and
  // keeps a Server apart from a Tag with the same server_id.
  std::size_t seed = item.index();
  std::visit(
      [&seed](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, sidebar::Server>) {
          combine(seed, hashText(value.server_id));
        } else if constexpr (std::is_same_v<T, sidebar::Tag>) {
          combine(seed, hashText(value.server_id));
          combine(seed, hashText(value.tag));
        } else if constexpr (std::is_same_v<T, sidebar::User>) {
          combine(seed, hashText(value.server_id));
          combine(seed, hashText(value.user));
        } else if constexpr (std::is_same_v<T, sidebar::Admin>) {
          combine(seed, hashText(value.server_id));
          // The section is hashed through its raw text rather than its enum value.
          combine(seed, std::hash<std::string_view>{}(rawValue(value.section)));
        }
      },
      item);
  return seed;
}

} // namespace tdw::app
