#pragma once

// The middle of the tray window: a scrolling list of the matching devices
// in up to three sections (favourites, online, offline; the last one
// collapsible), the loading state before the first snapshot and the empty
// state when nothing matches. It shows what its window computed; rows are
// kept per device key between updates.

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tray/menu_bar_lists.h"

class QVBoxLayout;

namespace tdw::app {

class AppModel;
class EmptyState;
class LoadingState;
class MenuDeviceRow;
class OfflineHeader;
class SectionTitle;

class MenuDeviceList final : public QScrollArea {
  Q_OBJECT
 public:
  struct Content {
    bool loading = true;          // no snapshot yet
    MenuSections sections;
    bool offline_rows = false;    // the offline rows are shown
    std::optional<std::string> selected; // the effective selection's key
    QString query;                // as typed, for the empty state
    std::optional<QString> error; // the empty state's error line
  };

  MenuDeviceList(AppModel& model, QWidget* parent = nullptr);

  // Shows the content; the device pointers are read at once, not kept.
  void setContent(const Content& content);
  // Scrolls (animated) so that the device's row is wholly in view; nothing
  // when it has no row.
  void scrollToRow(const std::string& key);

  // A row was clicked; the offline header was clicked.
  std::function<void(const std::string& key)> onRowClicked;
  std::function<void()> onOfflineHeaderClicked;

  // ---- for tests
  MenuDeviceRow* row(const std::string& key) const;
  // The shown items top to bottom: section texts and device keys.
  std::vector<std::string> shownItems() const;
  bool showsLoading() const;
  EmptyState* emptyState() const { return empty_; }
  OfflineHeader* offlineHeader() const { return offline_header_; }

 private:
  MenuDeviceRow* rowFor(const bn::Device& device, bool selected);
  void arrange(const std::vector<QWidget*>& order);

  AppModel& model_;
  QWidget* content_;
  QVBoxLayout* layout_;
  LoadingState* loading_;
  EmptyState* empty_;
  SectionTitle* favorites_title_;
  SectionTitle* online_title_;
  OfflineHeader* offline_header_;
  std::map<std::string, MenuDeviceRow*> rows_;
  std::vector<QWidget*> order_;
  QPropertyAnimation scroll_;
  std::optional<std::string> pending_scroll_;
};

} // namespace tdw::app
