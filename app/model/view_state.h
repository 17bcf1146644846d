#pragma once

// The view state that the application model shares with the windows: the
// main window's sidebar choice, a server's administration page and the
// transient message (toast).

#include <QUuid>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tdw::app {

// One administration page of a Headscale server, in page order.
enum class AdminSection { Users, Keys, Policy, ApiKeys };

inline constexpr std::array<AdminSection, 4> kAdminSections = {
    AdminSection::Users, AdminSection::Keys, AdminSection::Policy, AdminSection::ApiKeys};

// "users", "keys", "policy", "apiKeys": the stored and URL form.
std::string_view rawValue(AdminSection section);
// Exact match of a raw value, letter case included; none for anything else.
std::optional<AdminSection> adminSectionFromRaw(std::string_view raw);

namespace sidebar {
struct All {
  bool operator==(const All&) const = default;
};
struct Online {
  bool operator==(const Online&) const = default;
};
struct Favorites {
  bool operator==(const Favorites&) const = default;
};
struct Server {
  std::string server_id;
  bool operator==(const Server&) const = default;
};
struct Tag {
  std::string server_id;
  std::string tag;
  bool operator==(const Tag&) const = default;
};
struct User {
  std::string server_id;
  std::string user;
  bool operator==(const User&) const = default;
};
struct Admin {
  std::string server_id;
  AdminSection section = AdminSection::Users;
  bool operator==(const Admin&) const = default;
};
} // namespace sidebar

// The main window's sidebar choice; the alternatives keep their declared order.
using SidebarItem = std::variant<sidebar::All, sidebar::Online, sidebar::Favorites, sidebar::Server,
                                 sidebar::Tag, sidebar::User, sidebar::Admin>;

std::size_t hashValue(const SidebarItem& item);

struct SidebarItemHash {
  std::size_t operator()(const SidebarItem& item) const { return hashValue(item); }
};

// The transient message at the bottom of the main window and the tray
// window; every toast shown gets a fresh id.
struct Toast {
  QUuid id;
  std::string message;
  bool is_error = false;
  bool operator==(const Toast&) const = default;
};

} // namespace tdw::app
