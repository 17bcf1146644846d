#include "instance/claim.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "instance/socket.h"

namespace tdw::instance {

Claim claimOrHandOver(std::string_view message, Waits waits) {
  const auto path = socketPath();
  if (!path) return Unguarded{};
  if (!socketAddress(*path)) return Unguarded{ENAMETOOLONG};
  const std::string lock_path = lockPath(*path);
  std::optional<InstanceLock> taken;
  int unavailable = 0;
  const HandOverResult handed = handOver(message, waits, [&] {
    LockAttempt attempt = InstanceLock::take(lock_path);
    switch (attempt.outcome) {
    case InstanceLock::Outcome::Taken: taken = std::move(attempt.lock); return WhileNobody::Stop;
    // Another start holds it and listens soon, or a running instance's
    // socket is gone: either way not a second instance.
    case InstanceLock::Outcome::HeldElsewhere: return WhileNobody::TryAgain;
    case InstanceLock::Outcome::Unavailable: unavailable = attempt.error; return WhileNobody::Stop;
    }
    return WhileNobody::Stop;
  });
  if (taken) return BecameInstance{std::move(*taken)};
  if (handed.kind == HandOverResult::Kind::NotRunning) return Unguarded{unavailable};
  return handed;
}

} // namespace tdw::instance
