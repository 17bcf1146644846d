#pragma once

// A small spinning progress mark (an arc going round) while work runs.

#include <QTimer>
#include <QWidget>

namespace tdw::app {

class Spinner final : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

} // namespace tdw::app
