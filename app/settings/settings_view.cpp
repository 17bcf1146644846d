/*
 * Builds the settings window from a fixed table of five tabs, in which each entry's tag, label,
 * symbol and height pair with the pane at the same position in the constructor's array. The tab
 * bar drives the stacked panes. Each change stores the tab's tag in the user defaults and resizes
 * the window to fit the new pane. showStoredTab reads that default back at construction and on
 * each show that the application triggers.
 */
#include "settings/settings_view.h"

#include <QLayout>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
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
  // A floor, not a fixed value: fitToTab uses the larger of this and what the pane's content
  // needs.
  int height; // the pane's own height
};

// The window's fixed width, which is also the width at which wrapped texts are measured.
constexpr int kWidth = 640;

// The order must match the panes array in the constructor, because index i of the tab bar, the
// stack and this table name the same pane.
constexpr std::array<Tab, 5> kTabs = {{
    {"general", "Allgemein", "gearshape", 520},
    {"server", "Server", "server.rack", 520},
    {"connections", "Verbindungen", "point.3.connected.trianglepath.dotted", 560},
    {"credentials", "Zugangsdaten", "key", 560},
    {"about", "Info", "info.circle", 400},
}};

} // namespace

std::string_view SettingsView::tag(int index) {
  // An index out of range gives the first tag, "general"; for example, -1 gives "general".
  if (index < 0 || index >= static_cast<int>(kTabs.size())) return kTabs.front().tag;
  return kTabs[static_cast<std::size_t>(index)].tag;
}

int SettingsView::indexOf(std::string_view tag) {
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    if (kTabs[i].tag == tag) return static_cast<int>(i);
  }
  // -1 marks an unknown tag; showStoredTab turns it into 0.
  return -1;
}

SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent), tab_bar_(new QTabBar), panes_(new QStackedWidget) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->setSpacing(0);
  tab_bar_->setDocumentMode(true);
  tab_bar_->setExpanding(false);
  tab_bar_->setUsesScrollButtons(false);
  tab_bar_->setDrawBase(true);
  layout->addWidget(tab_bar_);
  layout->addWidget(panes_);

  QWidget* panes[] = {new GeneralSettings(model), new ServerSettings(model), new ConnectionSettings(model),
                      new CredentialSettings(model), new AboutSettings(model)};
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    tab_bar_->addTab(symbolIcon(kTabs[i].symbol), QString::fromUtf8(kTabs[i].label));
    panes_->addWidget(panes[i]);
  }
  // Runs before the currentChanged connection exists, so the initial tab is not written back, and
  // fitToTab is called by hand.
  showStoredTab();
  fitToTab(tab_bar_->currentIndex());
  connect(tab_bar_, &QTabBar::currentChanged, this, [this](int index) {
    panes_->setCurrentIndex(index);
    defaults::rememberText(defaults::kSettingsTab, qs(tag(index)));
    fitToTab(index);
  });
}

QWidget* SettingsView::currentPane() const { return panes_->currentWidget(); }

void SettingsView::showStoredTab() {
  const QString stored = defaults::textValue(defaults::kSettingsTab).value_or(QString());
  // An empty or unknown stored value gives index 0.
  const int index = std::max(indexOf(utf8(stored)), 0);
  tab_bar_->setCurrentIndex(index);
  // The stack is set directly too, because currentChanged does not fire when the index is already
  // current.
  panes_->setCurrentIndex(index);
}

void SettingsView::showEvent(QShowEvent* event) {
  // Runs before the base class, so a tab stored just before opening, as openSettings does, is
  // shown at once. A changed index fires currentChanged, which stores the tag and fits the window.
  if (!event->spontaneous()) showStoredTab();
  QWidget::showEvent(event);
}

void SettingsView::fitToTab(int index) {
  // Only the pane shown counts for the window's size; each pane has its own
  // height, more when its content needs it.
  for (int i = 0; i < panes_->count(); ++i) {
    QWidget* pane = panes_->widget(i);
    // Limits from an earlier fit are cleared on every pane, so the panes that are not shown have
    // no constraint.
    pane->setMinimumHeight(0);
    pane->setMaximumHeight(QWIDGETSIZE_MAX);
    if (i == index) {
      const int wanted = kTabs[static_cast<std::size_t>(i)].height;
      // Wrapped texts need the height they take at the window's width.
      QLayout* content = pane->layout();
      const int needed = content && content->hasHeightForWidth() ? content->totalMinimumHeightForWidth(kWidth)
                                                                 : pane->minimumSizeHint().height();
      // Example: the Server pane asks for 520; if its wrapped content needs 600, it is fixed at
      // 600.
      pane->setFixedHeight(std::max(wanted, needed));
    }
  }
  // The window is the tab bar above the pane. (Its layout's own size hint
  // would take the tallest wrapped text of any pane.)
  const QMargins margins = layout()->contentsMargins();
  // The maximum height equals the fixed height just set on this pane.
  const int pane_height = panes_->widget(index)->maximumHeight();
  setFixedSize(kWidth, margins.top() + margins.bottom() + tab_bar_->sizeHint().height() + pane_height);
}

} // namespace tdw::app
