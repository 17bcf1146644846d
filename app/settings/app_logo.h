#pragma once

// The application's icon, drawn smoothly in a square of the given size.

#include <QLabel>

namespace tdw::app {

class AppLogo final : public QLabel {
  Q_OBJECT
 public:
  explicit AppLogo(int size, QWidget* parent = nullptr);
};

} // namespace tdw::app
