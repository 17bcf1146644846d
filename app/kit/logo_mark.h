#pragma once

// The application's icon in a `size` × `size` square, smoothly scaled.

#include <QIcon>
#include <QWidget>

namespace tdw::app {

class LogoMark final : public QWidget {
  Q_OBJECT
 public:
  explicit LogoMark(int size, QWidget* parent = nullptr);

  // The running application's icon, else the bundled one (null when neither exists).
  static QIcon applicationIcon();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
};

} // namespace tdw::app
