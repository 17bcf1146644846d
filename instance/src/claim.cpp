/*
 * Either becomes the instance or hands the message over: handOver offers each free lock here, and
 * the first one is kept, which stops it.
 */
#include "instance/claim.h"

#include <optional>
#include <utility>

namespace tdw::instance {

Claim claimOrHandOver(std::string_view message, Waits waits) {
  std::optional<InstanceLock> taken;
  HandOverResult handed = handOver(message, waits, [&taken](InstanceLock&& free) {
    taken = std::move(free);
    return WhileFree::Stop;
  });
  // handOver returns an empty result after Stop, so a kept lock, not that result, means this start
  // became the instance.
  if (taken) return BecameInstance{std::move(*taken)};
  return handed;
}

} // namespace tdw::instance
