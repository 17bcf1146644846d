/*
 * Turns wheel deltas into whole steps by summing them and sending the integer part of the sum
 * divided by the unit, keeping the remainder.
 */
#include "viewer/wheel_accumulator.h"

#include <cmath>
#include <limits>

namespace tdw::app {
namespace {

std::int32_t truncated(double value) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::fmax(kMin, std::fmin(kMax, value))));
}

} // namespace

WheelAccumulator::Steps WheelAccumulator::add(double dy, double dx, bool precise, bool ended) {
  const double unit = precise ? kPixelsPerStep : 1.0;
  if (precise != precise_) {
    accum_y_ = 0;
    accum_x_ = 0;
    precise_ = precise;
  }
  accum_y_ += dy;
  accum_x_ += dx;
  // Precise, dy 30 then 20: 30/24 gives 1 step, leaving 6; 26/24 gives 1, leaving 2.
  const Steps steps{truncated(accum_y_ / unit), truncated(accum_x_ / unit)};
  accum_y_ -= steps.vertical * unit;
  accum_x_ -= steps.horizontal * unit;
  if (ended) {
    accum_y_ = 0;
    accum_x_ = 0;
  }
  return steps;
}

} // namespace tdw::app
