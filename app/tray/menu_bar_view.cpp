#include "tray/menu_bar_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"

namespace tdw::app {

MenuBarView::MenuBarView(AppModel&, QWidget* parent) : QWidget(parent) {
  setFixedSize(390, 560);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Tidewell"), this));
}

} // namespace tdw::app
