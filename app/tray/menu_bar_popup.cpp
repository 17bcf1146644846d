/*
 * Popup window holding one MenuBarView. toggle hides it when shown; otherwise it places it at the
 * anchor's bottom-left (or the cursor) and activates it.
 */
#include "tray/menu_bar_popup.h"

#include <QCursor>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "tray/menu_bar_view.h"

namespace tdw::app {

MenuBarPopup::MenuBarPopup(AppModel& model, QWidget* parent) : QWidget(parent, Qt::Popup) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new MenuBarView(model, this));
}

void MenuBarPopup::toggle(const QRect& anchor) {
  if (isVisible()) {
    hide();
    return;
  }
  // An empty anchor means the tray host gave no geometry, so the cursor position is used instead.
  move(anchor.isEmpty() ? QCursor::pos() : anchor.bottomLeft());
  show();
  activateWindow();
}

} // namespace tdw::app
