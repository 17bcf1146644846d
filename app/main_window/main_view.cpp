#include "main_window/main_view.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {

MainView::MainView(AppModel& model, QMainWindow&, QWidget* parent)
    : QWidget(parent), model_(model), list_(new QListWidget(this)), toast_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  toast_->setTextFormat(Qt::PlainText);
  layout->addWidget(toast_);
  connect(&model_, &AppModel::snapshotChanged, this, &MainView::reload);
  connect(&model_, &AppModel::sidebarChanged, this, &MainView::reload);
  connect(&model_, &AppModel::searchChanged, this, &MainView::reload);
  connect(&model_, &AppModel::toastChanged, this, [this] {
    toast_->setText(model_.toast() ? qs(model_.toast()->message) : QString());
  });
  reload();
}

void MainView::reload() {
  list_->clear();
  for (const auto* device : model_.filteredDevices()) list_->addItem(qs(device->name));
}

} // namespace tdw::app
