#pragma once

// What the four administration pages of a Headscale server share: the
// model, the server id and the fixed title; the toolbar, whose controls sit
// in one group at the trailing end; the load that runs whenever the page
// comes on screen; and what follows a change, which touches the page only
// as long as it lives (the change's toast is the model's, so a result that
// arrives after the page is gone still shows).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/admin_ops.h"
#include "tidewell/admin.h"
#include "tidewell/result.h"

class QAction;
class QMenu;
class QToolBar;
class QVBoxLayout;

namespace tdw::app {

class AppModel;
namespace bn = tdw::bindings;

class AdminPage : public QWidget {
  Q_OBJECT
 public:
  AdminPage(AppModel& model, std::string server_id, QString title, QWidget* parent = nullptr);

  // "Benutzer", "Auth-Keys", "ACL-Policy" or "API-Keys".
  const QString& title() const { return title_; }
  const std::string& serverId() const { return server_id_; }
  AppModel& model() const { return model_; }
  QToolBar* toolBar() const { return tool_bar_; }

  // Reads the page's data from the server; nothing without a core.
  virtual void load() = 0;

 protected:
  // The page's content, below the toolbar.
  QVBoxLayout* body() const { return body_; }
  // A toolbar button with a symbol image and an optional help text.
  QAction* addToolAction(const QString& text, std::string_view symbol, const QString& help = {});
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  AppModel& model_;
  const std::string server_id_;
  const QString title_;
  QToolBar* tool_bar_;
  QVBoxLayout* body_;
  bool on_screen_ = false; // shown, and not hidden since (minimising aside)
};

// Shows a context menu at `at` (global) with the entries `fill` adds; a
// menu without entries is not shown.
void popUpContextMenu(QWidget& owner, const QPoint& at, const std::function<void(QMenu&)>& fill);

// What follows a change started on `page` once it worked: a reload of the
// page while it lives (with `refresh_first`, only after the model's refresh
// with the API). A failed change leaves the page as it is.
admin_ops::Done changeDone(AdminPage& page, bool refresh_first = false);

} // namespace tdw::app
