/*
 * setValue stores and displays a value and enables each button according to the range. Each button
 * computes the neighbouring step from value_ and emits it without changing what is shown.
 */
#include "settings/interval_stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace tdw::app {
namespace {

// Works in int64 so that a step below zero cannot wrap before clamping: stepDown(3) gives -2,
// which clamps to 5.
std::uint32_t clampToRange(std::int64_t seconds) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(seconds, IntervalStepper::kMin, IntervalStepper::kMax));
}

QToolButton* stepButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setAccessibleName(name);
  button->setAutoRaise(false);
  button->setFixedSize(26, 22);
  return button;
}

} // namespace

IntervalStepper::IntervalStepper(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      minus_(stepButton(QStringLiteral("−"), QStringLiteral("Weniger"), this)),
      plus_(stepButton(QStringLiteral("+"), QStringLiteral("Mehr"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  label_->setTextFormat(Qt::PlainText);
  layout->addWidget(label_);
  layout->addStretch(1);
  layout->addWidget(minus_);
  layout->addWidget(plus_);
  connect(minus_, &QToolButton::clicked, this, [this] { emit stepped(stepDown(value_)); });
  connect(plus_, &QToolButton::clicked, this, [this] { emit stepped(stepUp(value_)); });
  // Sets the label and button states before any value from the model arrives.
  setValue(kMin);
}

void IntervalStepper::setValue(std::uint32_t seconds) {
  value_ = seconds;
  label_->setText(QStringLiteral("Aktualisieren alle %1 s").arg(seconds));
  // A value outside the range disables only the button that would move it further out. For 3,
  // minus is disabled and plus gives stepUp(3) = 8.
  minus_->setEnabled(seconds > kMin);
  plus_->setEnabled(seconds < kMax);
}

std::uint32_t IntervalStepper::stepDown(std::uint32_t seconds) {
  return clampToRange(static_cast<std::int64_t>(seconds) - kStep);
}

std::uint32_t IntervalStepper::stepUp(std::uint32_t seconds) {
  return clampToRange(static_cast<std::int64_t>(seconds) + kStep);
}

} // namespace tdw::app
