#pragma once

// The main window's third column: the inspector of the selected device, or
// "Kein Gerät ausgewählt" while the selection names no device of the
// snapshot. The device is looked up in the whole snapshot, so a device the
// search hides from the list stays inspected. Another device gets a fresh
// inspector.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

namespace tdw::app {

class AppModel;

class DetailColumn final : public QWidget {
  Q_OBJECT
 public:
  explicit DetailColumn(AppModel& model, QWidget* parent = nullptr);

  // The inspector or the placeholder shown.
  QWidget* content() const { return content_; }
  // The key of the inspected device, none while the placeholder shows.
  const std::optional<std::string>& shownKey() const { return shown_key_; }

 private:
  void follow();
  void step();

  AppModel& model_;
  QPointer<QWidget> content_;
  std::optional<std::string> shown_key_;
  bool following_ = false;
  bool again_ = false;
};

} // namespace tdw::app
