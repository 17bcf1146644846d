#include "tray/quick_connect_controller.h"

#include <QCursor>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tdw::app {

QuickConnectController& QuickConnectController::shared() {
  static QuickConnectController controller;
  return controller;
}

void QuickConnectController::show(const std::optional<QString>& query) {
  if (!panel_) {
    panel_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel_->setObjectName(QStringLiteral("quickConnectPanel"));
    panel_->setWindowTitle(QStringLiteral("Schnellverbindung"));
    auto* layout = new QVBoxLayout(panel_);
    auto* field = new QLineEdit(panel_);
    field->setObjectName(QStringLiteral("quickConnectField"));
    layout->addWidget(field);
    panel_->resize(640, 80);
  }
  if (auto* field = panel_->findChild<QLineEdit*>(QStringLiteral("quickConnectField"))) {
    field->setText(query.value_or(QString()));
  }
  panel_->move(QCursor::pos());
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
}

} // namespace tdw::app
