/*
 * Converts the enumerations to the texts they are stored under and back again. Each enumeration
 * has one table, and both directions scan it in order. A text that matches no entry gives none, so
 * a stored value that is unknown or misspelled reaches the caller as an empty optional.
 */
#include "models.h"

#include <array>
#include <string_view>
#include <utility>

namespace tdw {
namespace {

// Renaming a text here leaves values stored under the old text unmatched.
constexpr std::array kConnectKinds{
    std::pair{ConnectKind::Ssh, "ssh"}, std::pair{ConnectKind::Vnc, "vnc"},
    std::pair{ConnectKind::Rdp, "rdp"}, std::pair{ConnectKind::Web, "web"},
    std::pair{ConnectKind::Sftp, "sftp"}};
constexpr std::array kTerminalApps{
    std::pair{TerminalApp::Terminal, "Terminal"}, std::pair{TerminalApp::ITerm, "ITerm"},
    std::pair{TerminalApp::Ghostty, "Ghostty"}, std::pair{TerminalApp::Warp, "Warp"},
    std::pair{TerminalApp::Custom, "Custom"}};
constexpr std::array kVncHandlers{std::pair{VncHandler::Builtin, "Builtin"},
                                  std::pair{VncHandler::ScreenSharing, "ScreenSharing"},
                                  std::pair{VncHandler::App, "App"}};

template <typename Table, typename Enum>
const char* text_of(const Table& table, Enum value) {
  for (const auto& [e, text] : table)
    if (e == value) return text;
  // Empty for a value that is not in its table; no table holds an empty text, so this result never
  // maps back.
  return "";
}

template <typename Table>
auto value_of(const Table& table, std::string_view text)
    -> std::optional<typename Table::value_type::first_type> {
  // Exact, case-sensitive comparison: "SSH" finds nothing.
  for (const auto& [e, t] : table)
    if (text == t) return e;
  return std::nullopt;
}

} // namespace

const char* stored_text(ConnectKind kind) { return text_of(kConnectKinds, kind); }
const char* stored_text(TerminalApp app) { return text_of(kTerminalApps, app); }
const char* stored_text(VncHandler handler) { return text_of(kVncHandlers, handler); }

std::optional<ConnectKind> connect_kind_from_stored(std::string_view text) {
  return value_of(kConnectKinds, text);
}
std::optional<TerminalApp> terminal_app_from_stored(std::string_view text) {
  return value_of(kTerminalApps, text);
}
std::optional<VncHandler> vnc_handler_from_stored(std::string_view text) {
  return value_of(kVncHandlers, text);
}

// device_key("srv", 42) gives "srv/42".
std::string device_key(std::string_view server_id, std::uint64_t node_id) {
  std::string key(server_id);
  key += '/';
  key += std::to_string(node_id);
  return key;
}

} // namespace tdw
