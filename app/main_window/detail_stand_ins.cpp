#include "main_window/detail_stand_ins.h"

#include <QVBoxLayout>
#include <variant>

#include "main_window/content_placeholder.h"
#include "main_window/sidebar_sections.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {

InspectorStandIn::InspectorStandIn(AppModel& model, const std::string& device_key, QWidget* parent)
    : QWidget(parent), key_(device_key) {
  auto* layout = new QVBoxLayout(this);
  const bn::Device* device = model.device(device_key);
  // An unknown key gives an empty title; the name is not updated afterwards.
  layout->addWidget(new ContentPlaceholder("info.circle", device ? qs(device->name) : QString(), QString(), this));
}

AdminStandIn::AdminStandIn(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), placeholder_(new ContentPlaceholder("wrench.and.screwdriver", {}, {}, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(placeholder_);
  // Emits titleChanged on every sidebar or snapshot signal, even when the title is unchanged.
  const auto follow = [this] {
    placeholder_->setTitle(title());
    emit titleChanged();
  };
  connect(&model_, &AppModel::sidebarChanged, this, follow);
  connect(&model_, &AppModel::snapshotChanged, this, follow);
  follow();
}

QString AdminStandIn::title() const {
  // No sidebar item, or an item other than an administration one, yields an empty title and
  // subtitle.
  const auto* admin = model_.sidebar() ? std::get_if<sidebar::Admin>(&*model_.sidebar()) : nullptr;
  return admin ? adminSectionTitle(admin->section) : QString();
}

QString AdminStandIn::subtitle() const {
  const auto* admin = model_.sidebar() ? std::get_if<sidebar::Admin>(&*model_.sidebar()) : nullptr;
  return admin ? qs(model_.serverName(admin->server_id)) : QString();
}

} // namespace tdw::app
