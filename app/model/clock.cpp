/*
 * Supplies the real clock: wallSeconds reads system_clock as fractional seconds since its epoch,
 * and systemClock hands out one shared SystemClock that forwards to it.
 */
#include "model/clock.h"

#include <chrono>

namespace tdw::app {
namespace {

class SystemClock final : public Clock {
 public:
  double now() const override { return wallSeconds(); }
};

} // namespace

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Clock> systemClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

} // namespace tdw::app
