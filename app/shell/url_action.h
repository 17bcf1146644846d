#pragma once

// The tidewell: URLs that other programs use to drive the application, read
// into an action. Pure: no model, no windows.
//
//   tidewell://preview-menu                 the tray window in a plain window
//   tidewell://quick?q=TEXT                 quick connect with a search text
//   tidewell://settings?tab=TAB             the settings at a tab
//   tidewell://admin?server=ID&section=S    a server's administration page
//   tidewell://ssh/NAME (vnc, rdp, web, sftp) connect a device
//   tidewell://open/NAME, tidewell:NAME     show a device (any other action too)

#include <QString>
#include <optional>
#include <string>
#include <variant>

#include "model/connect_kinds.h"

namespace tdw::app {

namespace url_action {
struct PreviewMenu {
  bool operator==(const PreviewMenu&) const = default;
};
struct Quick {
  std::optional<std::string> query;
  bool operator==(const Quick&) const = default;
};
struct Settings {
  std::optional<std::string> tab;
  bool operator==(const Settings&) const = default;
};
struct Admin {
  std::optional<std::string> server;
  std::optional<std::string> section;
  bool operator==(const Admin&) const = default;
};
// A device named by key, name, given name or IPv4 address: connected with
// `kind` when one is given, else shown in the main window.
struct Device {
  std::optional<ConnectKind> kind;
  std::optional<std::string> device;
  bool operator==(const Device&) const = default;
};
} // namespace url_action

using UrlAction = std::variant<url_action::PreviewMenu, url_action::Quick, url_action::Settings,
                               url_action::Admin, url_action::Device>;

// None when the text is not a URL.
std::optional<UrlAction> parseUrlAction(const QString& text);

} // namespace tdw::app
