#pragma once

// The server column of the server pane: one row per stored profile (its
// name and whether an API key is stored) and the plus and minus buttons
// below. Reports what the user does; shows what it is told.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/settings.h"

class QListWidget;
class QToolButton;

namespace tdw::app {

class ServerList final : public QWidget {
  Q_OBJECT
 public:
  explicit ServerList(QWidget* parent = nullptr);

  void setServers(const std::vector<bindings::ServerProfile>& servers);
  // Marks the row of that id (none: no row); reports nothing.
  void setSelection(const std::optional<std::string>& id);

  QListWidget* list() const { return list_; }
  QToolButton* plusButton() const { return plus_; }
  QToolButton* minusButton() const { return minus_; }

 signals:
  void chosen(const std::string& id);
  void addRequested();
  void removeRequested();

 private:
  QListWidget* list_;
  QToolButton* plus_;
  QToolButton* minus_;
  std::vector<bindings::ServerProfile> servers_;
  bool updating_ = false;
};

} // namespace tdw::app
