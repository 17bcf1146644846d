#pragma once

// A spinning progress indicator: twelve spokes whose brightness turns round
// while the widget is shown.

#include <QTimer>
#include <QWidget>

namespace tdw::app {

class BusySpinner final : public QWidget {
  Q_OBJECT
 public:
  explicit BusySpinner(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int size_;
  int step_ = 0;
  QTimer timer_;
};

} // namespace tdw::app
