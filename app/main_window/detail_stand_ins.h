#pragma once

// Stand-ins for the two pages that other parts of the application provide:
// the device inspector and a server's administration page. Each has the
// interface of the page it stands for.

#include <QString>
#include <QWidget>
#include <string>

namespace tdw::app {

class AppModel;
class ContentPlaceholder;

// Stands for the inspector of one device.
class InspectorStandIn final : public QWidget {
  Q_OBJECT
 public:
  InspectorStandIn(AppModel& model, const std::string& device_key, QWidget* parent = nullptr);
  const std::string& deviceKey() const { return key_; }

 private:
  std::string key_;
};

// Stands for the administration page of the sidebar's administration item.
class AdminStandIn final : public QWidget {
  Q_OBJECT
 public:
  explicit AdminStandIn(AppModel& model, QWidget* parent = nullptr);
  QString title() const;
  QString subtitle() const;

 signals:
  void titleChanged();

 private:
  AppModel& model_;
  ContentPlaceholder* placeholder_;
};

} // namespace tdw::app
