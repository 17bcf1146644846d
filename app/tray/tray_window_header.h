#pragma once

// The top of the tray window: the logo, "Tidewell" over the local client's
// status line, and the buttons to refresh everything (its arrow turns while
// the model refreshes), open the main window and open the settings.

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>
#include <string>

#include "tray/tray_window_lists.h"

class QLabel;

namespace tdw::app {

class AppModel;
class ElidedLabel;

// A borderless 26 × 24 button showing a symbol in the secondary colour,
// optionally turned by an angle.
class HeaderButton final : public QAbstractButton {
  Q_OBJECT
 public:
  HeaderButton(std::string symbol, const QString& help, QWidget* parent = nullptr);
  void setAngle(double degrees);
  double angle() const { return angle_; }
  QSize sizeHint() const override { return {26, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  double angle_ = 0.0;
};

// The status line: "Lade …", the client's error in orange behind a warning
// sign, or a green dot and "Verbunden mit …".
class LocalStatusLine final : public QWidget {
  Q_OBJECT
 public:
  explicit LocalStatusLine(QWidget* parent = nullptr);
  void setStatus(const LocalStatus& status);
  const LocalStatus& status() const { return status_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  LocalStatus status_;
  QLabel* mark_;
  ElidedLabel* text_;
};

class TrayWindowHeader final : public QWidget {
  Q_OBJECT
 public:
  explicit TrayWindowHeader(AppModel& model, QWidget* parent = nullptr);

  HeaderButton* refreshButton() const { return refresh_; }
  HeaderButton* mainWindowButton() const { return main_window_; }
  HeaderButton* settingsButton() const { return settings_; }
  LocalStatusLine* statusLine() const { return status_; }

 signals:
  // The main window or the settings window is about to open.
  void windowOpening();

 private:
  void followRefreshing();

  AppModel& model_;
  LocalStatusLine* status_;
  HeaderButton* refresh_;
  HeaderButton* main_window_;
  HeaderButton* settings_;
  QVariantAnimation turn_;
};

} // namespace tdw::app
