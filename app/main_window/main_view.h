#pragma once

// The main window's content: the sidebar of filters, the detail area and
// the inspector side by side, the toolbar (added to the host window) and
// the toast at the bottom. The detail area shows the device list, a
// server's administration page while the sidebar choice is one, or why the
// start failed. The inspector shows while the model asks for it and the
// device list is shown; closing it by dragging its edge to the side tells
// the model.

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

class QSplitter;

namespace tdw::app {

class AdminView;
class AppModel;
class ContentPlaceholder;
class DeviceTableView;
class DetailColumn;
class MainToolbar;
class SidebarView;

class MainView final : public QWidget {
  Q_OBJECT
 public:
  // Builds the content of `host`, which also receives the toolbar.
  MainView(AppModel& model, QMainWindow& host, QWidget* parent = nullptr);
  ~MainView() override;

  SidebarView* sidebar() const { return sidebar_; }
  DetailColumn* inspector() const { return inspector_; }
  MainToolbar& toolbar() const { return *toolbar_; }
  QSplitter* splitter() const { return splitter_; }
  // The page of the detail area; each is none while another one shows.
  DeviceTableView* table() const;
  AdminView* admin() const;
  ContentPlaceholder* startupFailure() const;
  // Whether the inspector column is presented.
  bool inspectorShown() const;

  static constexpr int kSidebarWidth = 230;
  static constexpr int kInspectorWidth = 340;

 private:
  enum class Page { None, Table, Admin, Startup };

  void follow();
  void showPage(Page page);
  void updateTitle();
  void presentInspector(bool shown);

  AppModel& model_;
  MainToolbar* toolbar_;
  QSplitter* splitter_;
  SidebarView* sidebar_;
  QWidget* detail_;
  DetailColumn* inspector_;
  Page page_ = Page::None;
  QPointer<DeviceTableView> table_;
  QPointer<AdminView> admin_;
  QPointer<ContentPlaceholder> startup_;
};

} // namespace tdw::app
