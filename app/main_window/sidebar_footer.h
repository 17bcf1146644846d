#pragma once

// The foot of the sidebar: the local Tailscale client on this computer, as
// a dot (orange with an error, else green), its name and, below, its
// address and tailnet or its error; the client's version as the tooltip.
// Before the first snapshot only the divider shows.

#include <QString>
#include <QWidget>

#include "tidewell/records.h"

class QLabel;

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

// The second line: the error when there is one, else "{ip} · {tailnet}".
QString localStatusDetail(const bn::LocalState& local);

class SidebarFooter final : public QWidget {
  Q_OBJECT
 public:
  explicit SidebarFooter(AppModel& model, QWidget* parent = nullptr);

  // The status line; hidden without a snapshot.
  QWidget* statusLine() const { return line_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }
  // Orange when the client reports an error, else the online colour.
  QColor dotColor() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Dot;
  void follow();
  void layoutDetail();

  AppModel& model_;
  QWidget* line_;
  Dot* dot_;
  QLabel* name_;
  QLabel* detail_;
  QString detail_text_;
};

} // namespace tdw::app
