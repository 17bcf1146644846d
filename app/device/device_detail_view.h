#pragma once

// The main window's inspector for one device: header with bell and star,
// connect buttons, the tab picker and the chosen tab. It follows the
// model's snapshot for its device key by itself.
//
// The notes, access and bell edits go into one draft of the device's
// metadata, saved 0.5 s after the last change (a burst of edits writes the
// configuration once). A pending save is written at once when the view is
// hidden or destroyed and when the application quits, so no edit is lost;
// that write may set the model's snapshot. The favourite star writes at
// once, and each save keeps the favourite flag the core holds.

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "device/detail_tab.h"
#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class ConnectButtons;
class DetailHeader;
class MetaDraft;
class SegmentedControl;

class DeviceDetailView final : public QWidget {
  Q_OBJECT
 public:
  // One view per selected device; create a new one for another device.
  DeviceDetailView(AppModel& model, const std::string& device_key, QWidget* parent = nullptr);
  ~DeviceDetailView() override;

  const std::string& deviceKey() const { return key_; }
  const bn::Device& device() const { return device_; }
  MetaDraft& draft() const { return *draft_; }

  const std::vector<InspectorTab>& tabs() const { return tabs_; }
  InspectorTab currentTab() const { return current_; }
  // Chooses a tab as the user does (and remembers it for every device).
  void chooseTab(InspectorTab tab);
  // The content of the current tab (OverviewTab, AccessTab, NotesTab or AdminTab).
  QWidget* tabContent() const { return content_; }

  DetailHeader* header() const { return header_; }
  ConnectButtons* connectButtons() const { return connect_buttons_; }
  SegmentedControl* tabPicker() const { return picker_; }

  // Writes a pending save now.
  void flush();
  bool savePending() const { return save_timer_.isActive(); }
  QTimer& saveTimerForTest() { return save_timer_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void followSnapshot();
  void updateTabs();
  void showTab(InspectorTab tab);
  void commit();

  AppModel& model_;
  const std::string key_;
  bn::Device device_;
  MetaDraft* draft_;
  QTimer save_timer_;

  DetailHeader* header_;
  ConnectButtons* connect_buttons_;
  SegmentedControl* picker_;
  QScrollArea* scroll_;
  QWidget* content_ = nullptr;
  std::vector<InspectorTab> tabs_;
  InspectorTab current_ = InspectorTab::Overview;
};

} // namespace tdw::app
