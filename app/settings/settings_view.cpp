#include "settings/settings_view.h"

#include <QLayout>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/symbols.h"
#include "model/user_defaults.h"
#include "settings/about_settings.h"
#include "settings/connection_settings.h"
#include "settings/credential_settings.h"
#include "settings/general_settings.h"
#include "settings/server_settings.h"

namespace tdw::app {
namespace {

struct Tab {
  std::string_view tag;
  const char* label; // UTF-8
  std::string_view symbol;
  int height;        // the pane's own height
};

constexpr int kWidth = 640;

constexpr std::array<Tab, 5> kTabs = {{
    {"general", "Allgemein", "gearshape", 520},
    {"server", "Server", "server.rack", 520},
    {"connections", "Verbindungen", "point.3.connected.trianglepath.dotted", 560},
    {"credentials", "Zugangsdaten", "key", 560},
    {"about", "Info", "info.circle", 400},
}};

} // namespace

std::string_view SettingsView::tag(int index) {
  if (index < 0 || index >= static_cast<int>(kTabs.size())) return kTabs.front().tag;
  return kTabs[static_cast<std::size_t>(index)].tag;
}

int SettingsView::indexOf(std::string_view tag) {
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    if (kTabs[i].tag == tag) return static_cast<int>(i);
  }
  return -1;
}

SettingsView::SettingsView(AppModel& model, QWidget* parent) : QWidget(parent), tabs_(new QTabWidget) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  tabs_->setDocumentMode(true);
  tabs_->setUsesScrollButtons(false);
  layout->addWidget(tabs_);

  QWidget* panes[] = {new GeneralSettings(model), new ServerSettings(model), new ConnectionSettings(model),
                      new CredentialSettings(model), new AboutSettings(model)};
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    tabs_->addTab(panes[i], symbolIcon(kTabs[i].symbol), QString::fromUtf8(kTabs[i].label));
  }
  showStoredTab();
  fitToTab(tabs_->currentIndex());
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    defaults::setText(defaults::kSettingsTab, qs(tag(index)));
    fitToTab(index);
  });
}

void SettingsView::showStoredTab() {
  const QString stored = defaults::textValue(defaults::kSettingsTab).value_or(QString());
  tabs_->setCurrentIndex(std::max(indexOf(utf8(stored)), 0));
}

void SettingsView::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) showStoredTab();
  QWidget::showEvent(event);
}

void SettingsView::fitToTab(int index) {
  // Only the pane shown counts for the window's size; each pane has its own
  // height, more when its content needs it.
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* pane = tabs_->widget(i);
    if (i == index) {
      pane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
      const int wanted = kTabs[static_cast<std::size_t>(i)].height;
      pane->setMinimumHeight(0);
      pane->setMaximumHeight(QWIDGETSIZE_MAX);
      pane->setFixedHeight(std::max(wanted, pane->minimumSizeHint().height()));
    } else {
      pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      pane->setMinimumHeight(0);
      pane->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  }
  layout()->activate();
  setFixedSize(kWidth, sizeHint().height());
}

} // namespace tdw::app
