#pragma once

// Wheel and trackpad deltas turned into whole wheel steps: 24 pixels a step
// for pixel deltas (trackpads), one step a line otherwise. What is left over
// carries to the next event until the gesture ends, or until the other kind
// of delta arrives (a rest in pixels is no count of lines).

#include <cstdint>

namespace tdw::app {

class WheelAccumulator {
 public:
  static constexpr double kPixelsPerStep = 24;

  struct Steps {
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;
    bool operator==(const Steps&) const = default;
  };

  // Adds one event's deltas (positive: up and left) and returns the steps
  // to send now. `ended`: the gesture or its momentum ended with this event.
  Steps add(double dy, double dx, bool precise, bool ended);

  double pendingY() const { return accum_y_; }
  double pendingX() const { return accum_x_; }

 private:
  double accum_y_ = 0;
  double accum_x_ = 0;
  bool precise_ = false;
};

} // namespace tdw::app
