/*
 * Keeps the column's single content widget in step with the model's selection and snapshot. It
 * shows a DeviceDetailView for a selected device that still exists, otherwise a placeholder. Both
 * signals route through follow, which guards against re-entry so that step runs repeatedly until
 * the wanted content has settled.
 */
#include "main_window/detail_column.h"

#include <QVBoxLayout>

#include "device/device_detail_view.h"
#include "main_window/content_placeholder.h"
#include "model/app_model.h"

namespace tdw::app {

DetailColumn::DetailColumn(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Width bounds keep the inspector from being squeezed or from taking over the window.
  setMinimumWidth(300);
  setMaximumWidth(520);
  connect(&model_, &AppModel::selectionChanged, this, &DetailColumn::follow);
  connect(&model_, &AppModel::snapshotChanged, this, &DetailColumn::follow);
  // Runs once so the column has content before any signal arrives.
  follow();
}

// Replacing the inspector can store its pending edits, which changes the
// snapshot and calls back in here: such a call is run after the current one.
void DetailColumn::follow() {
  if (following_) {
    again_ = true;
    return;
  }
  following_ = true;
  do {
    again_ = false;
    step();
  } while (again_);
  following_ = false;
}

void DetailColumn::step() {
  const std::optional<std::string> wanted =
      model_.device(model_.selection()) ? model_.selection() : std::optional<std::string>();
  // Same device and a live widget: nothing is rebuilt, so a snapshot update keeps the open
  // inspector and its state. content_ is a QPointer, so a widget deleted elsewhere reads as null
  // and gets rebuilt.
  if (content_ && wanted == shown_key_) return;
  shown_key_ = wanted;
  QWidget* previous = content_;
  if (wanted) {
    content_ = new DeviceDetailView(model_, *wanted, this);
  } else {
    content_ = new ContentPlaceholder("cursorarrow.click.2", QStringLiteral("Kein Gerät ausgewählt"),
                                      QStringLiteral("Wähle links ein Gerät aus.\nDoppelklick verbindet direkt."),
                                      this);
  }
  layout()->addWidget(content_);
  // The new widget is added before the old one is deleted; deleting the old inspector is what can
  // re-enter follow.
  delete previous;
}

} // namespace tdw::app
