/*
 * Provides the shared frame of the administration pages: a fixed toolbar above a body layout, a
 * reload whenever the page is brought on screen, and helpers for context menus and for what
 * follows a change. Subclasses add their toolbar controls after the expanding spacer and put their
 * content into body(); load() is their only hook and runs from showEvent.
 */
#include "admin/admin_page.h"

#include <QAction>
#include <QMenu>
#include <QHideEvent>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/symbols.h"

namespace tdw::app {

AdminPage::AdminPage(AppModel& model, std::string server_id, QString title, QWidget* parent)
    : QWidget(parent),
      model_(model),
      server_id_(std::move(server_id)),
      title_(std::move(title)),
      tool_bar_(new QToolBar(this)),
      body_(new QVBoxLayout) {
  tool_bar_->setMovable(false);
  tool_bar_->setFloatable(false);
  tool_bar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tool_bar_->setIconSize(QSize(16, 16));
  // Everything added to the toolbar after this expanding spacer lands at its trailing end.
  auto* spacer = new QWidget(tool_bar_);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  tool_bar_->addWidget(spacer);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tool_bar_);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  layout->addLayout(body_, 1);
}

QAction* AdminPage::addToolAction(const QString& text, std::string_view symbol, const QString& help) {
  QAction* action = tool_bar_->addAction(symbolIcon(symbol), text);
  action->setToolTip(help.isEmpty() ? text : help);
  return action;
}

void AdminPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every time the page comes on screen (also when its window opens again),
  // but not when the window system merely restores a minimised window, and
  // once for a show that Qt reports more than once.
  if (event->spontaneous() || on_screen_) return;
  on_screen_ = true;
  load();
}

void AdminPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide, such as minimising, leaves on_screen_ set, so the restore that follows
  // does not reload.
  if (!event->spontaneous()) on_screen_ = false;
}

void popUpContextMenu(QWidget& owner, const QPoint& at, const std::function<void(QMenu&)>& fill) {
  auto* menu = new QMenu(&owner);
  // The menu deletes itself once it closes; an empty menu is deleted at once and never shown.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  fill(*menu);
  if (menu->isEmpty()) {
    delete menu;
    return;
  }
  menu->popup(at);
}

admin_ops::Done changeDone(AdminPage& page, bool refresh_first) {
  AppModel& model = page.model();
  // The page is held through a guarded pointer, so a result that arrives after the page is gone
  // reloads nothing.
  return [&model, page = QPointer<AdminPage>(&page), refresh_first](bool ok) {
    if (!ok) return;
    auto reload = [page] {
      if (page) page->load();
    };
    if (refresh_first) {
      model.refresh(true, reload);
    } else {
      reload();
    }
  };
}

} // namespace tdw::app
