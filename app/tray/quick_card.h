#pragma once

// The quick-connect panel's card, standing in for a blurred panel: a
// rounded card in the window colour with a faint edge and a soft drop
// shadow below it. Without a compositor the window cannot be see-through:
// the card is then an opaque rectangle that fills the window, edge only.

#include <QWidget>

namespace tdw::app {

class QuickCard final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 14;
  static constexpr int kShadowRoom = 18; // free space around the card for its shadow

  // `rounded`: see-through window around the card (rounded, with shadow).
  QuickCard(bool rounded, QWidget* parent = nullptr);
  bool isRounded() const { return rounded_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Shadow;
  void placeShadow();

  bool rounded_;
  Shadow* shadow_ = nullptr;
};

} // namespace tdw::app
