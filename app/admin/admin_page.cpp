#include "admin/admin_page.h"

#include <QAction>
#include <QMenu>
#include <QHideEvent>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/error_message.h"
#include "model/main_thread.h"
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
  if (!event->spontaneous()) on_screen_ = false;
}

void popUpContextMenu(QWidget& owner, const QPoint& at, const std::function<void(QMenu&)>& fill) {
  auto* menu = new QMenu(&owner);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  fill(*menu);
  if (menu->isEmpty()) {
    delete menu;
    return;
  }
  menu->popup(at);
}

void showErrorToast(AppModel& model, const std::exception_ptr& error) {
  model.showToast(errorMessage(error), true);
}

void loadUserChoices(AppModel& model, const std::string& server_id, QObject& guard,
                     std::function<void(std::vector<bn::HsUser>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) {
    then({});
    return;
  }
  core->hs_users(server_id, model.executor(),
                 guarded<std::vector<bn::HsUser>>(&guard, [then = std::move(then)](auto result) {
                   then(result.ok() ? std::move(result).value() : std::vector<bn::HsUser>{});
                 }));
}

bn::Completion<void> changeCompletion(AdminPage& page, std::string done_text, bool refresh_first) {
  AppModel& model = page.model();
  return guarded<void>(&model, [&model, page = QPointer<AdminPage>(&page), done_text = std::move(done_text),
                                refresh_first](bn::Result<void> result) {
    if (!result.ok()) {
      showErrorToast(model, result.error());
      return;
    }
    model.showToast(done_text, false);
    auto reload = [page] {
      if (page) page->load();
    };
    if (refresh_first) {
      model.refresh(true, reload);
    } else {
      reload();
    }
  });
}

} // namespace tdw::app
