#pragma once

// The middle of the tray window: a scrolling list of the matching devices
// in up to three sections (favourites, online, offline; the last one
// collapsible), the loading state before the first snapshot and the empty
// state when nothing matches. It shows what its window computed. Only the
// rows in view (and a few beyond) are made; a row, once made, is kept for
// its device key and updated in place, so a refresh neither flickers nor
// loses the hover.

#include <QPropertyAnimation>
#include <QScrollArea>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tray/tray_window_lists.h"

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
  // Scrolls (animated) by the least distance that brings the device's row
  // wholly into view; nothing when the list does not show it.
  void scrollToRow(const std::string& key);

  // A row was clicked; the offline header was clicked.
  std::function<void(const std::string& key)> onRowClicked;
  std::function<void()> onOfflineHeaderClicked;

  // ---- for tests
  // The row made for the device, null when none was made (never in view).
  MenuDeviceRow* row(const std::string& key) const;
  // The list's items top to bottom: section texts and device keys.
  std::vector<std::string> shownItems() const;
  EmptyState* emptyState() const { return empty_; }
  OfflineHeader* offlineHeader() const { return offline_header_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One entry of the list: a part (title, state) or a device's row.
  struct Item {
    QWidget* part = nullptr;
    std::string key;
    bool selected = false;
    int top = 0;
    int height = 0;
  };

  int rowHeight(const bn::Device& sample);
  MenuDeviceRow* rowFor(const std::string& key);
  // Makes, places and shows the items in view; hides the others.
  void placeVisible();
  void scrollNow(const std::string& key);

  AppModel& model_;
  QWidget* content_;
  LoadingState* loading_;
  EmptyState* empty_;
  SectionTitle* favorites_title_;
  SectionTitle* online_title_;
  OfflineHeader* offline_header_;
  std::vector<Item> items_;
  std::map<std::string, MenuDeviceRow*> rows_;
  int row_height_ = 0;
  QPropertyAnimation scroll_;
  std::optional<std::string> pending_scroll_;
};

} // namespace tdw::app
