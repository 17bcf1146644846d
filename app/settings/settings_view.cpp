#include "settings/settings_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"

namespace tdw::app {

SettingsView::SettingsView(AppModel&, QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Einstellungen"), this));
}

} // namespace tdw::app
