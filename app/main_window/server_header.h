#pragma once

// The header of a server's sidebar section: the server's name, a dot that
// tells whether its Headscale API answers (only with an API key), and a
// menu with the server's actions: open its Headplane page, copy its URL,
// add an API key in the settings.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

#include "tidewell/records.h"

class QLabel;
class QMenu;
class QToolButton;

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

// The Headplane address to open: an http or https URL with a host; none
// for anything else (the desktop's opener would start programs for other
// schemes).
std::optional<QUrl> headplaneUrl(const bn::ServerState& server);
// The server's URL as the URL parser writes it back; none when it does not parse.
std::optional<QString> serverUrlText(const bn::ServerState& server);
// The API dot's help: "API verbunden" (with " – Headscale " and the version
// when known), else the server's error text, else "API-Fehler".
QString apiDotHelp(const bn::ServerState& server);

class ServerHeader final : public QWidget {
  Q_OBJECT
 public:
  ServerHeader(AppModel& model, const bn::ServerState& server, QWidget* parent = nullptr);
  void setServer(const bn::ServerState& server);

  QLabel* nameLabel() const { return name_; }
  // The API dot; hidden for a server without an API key.
  QWidget* apiDot() const { return dot_; }
  QToolButton* menuButton() const { return button_; }
  // The menu, filled afresh each time it is about to show.
  QMenu* menu() const { return menu_; }

 private:
  class ApiDot;
  void fillMenu();

  AppModel& model_;
  bn::ServerState server_;
  QLabel* name_;
  QWidget* dot_;
  QToolButton* button_;
  QMenu* menu_;
};

} // namespace tdw::app
