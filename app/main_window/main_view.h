#pragma once

// The main window's content. (Stand-in until the main window is built: a
// plain list of the devices of the current sidebar choice.)

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QWidget>

namespace tdw::app {

class AppModel;

class MainView final : public QWidget {
  Q_OBJECT
 public:
  // Builds the content of `host`, which also receives the toolbar.
  MainView(AppModel& model, QMainWindow& host, QWidget* parent = nullptr);

 private:
  void reload();
  AppModel& model_;
  QListWidget* list_;
  QLabel* toast_;
};

} // namespace tdw::app
