#pragma once

// Wall-clock time for the model's refresh ages; tests put in their own.

#include <memory>

namespace tdw::app {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 UTC, with fractions.
  virtual double now() const = 0;
};

std::shared_ptr<Clock> systemClock();
double wallSeconds();

} // namespace tdw::app
