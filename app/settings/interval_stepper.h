#pragma once

// The refresh interval control: "Aktualisieren alle {} s" with a minus and a
// plus button stepping by 5 within 5 … 120. It shows whatever value it is
// given, also one outside the range (a stored 3 reads "3 s"), and only a
// press of a button asks for a new value.

#include <QWidget>
#include <cstdint>

class QLabel;
class QToolButton;

namespace tdw::app {

class IntervalStepper final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::uint32_t kMin = 5;
  static constexpr std::uint32_t kMax = 120;
  static constexpr std::uint32_t kStep = 5;

  explicit IntervalStepper(QWidget* parent = nullptr);

  // Shows the value; asks for nothing.
  void setValue(std::uint32_t seconds);
  std::uint32_t value() const { return value_; }

  // The value one step down or up from `seconds`, within the range.
  static std::uint32_t stepDown(std::uint32_t seconds);
  static std::uint32_t stepUp(std::uint32_t seconds);

  QToolButton* minusButton() const { return minus_; }
  QToolButton* plusButton() const { return plus_; }

 signals:
  // The user pressed a button; the shown value stays until setValue.
  void stepped(std::uint32_t next);

 private:
  std::uint32_t value_ = 0;
  QLabel* label_;
  QToolButton* minus_;
  QToolButton* plus_;
};

} // namespace tdw::app
