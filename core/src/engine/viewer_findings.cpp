/*
 * Turns the built-in viewer's port reports into changes of the engine's VNC findings. The
 * subscription's callback holds only a weak reference to the engine state, so a report that
 * arrives after the engine is gone is dropped. Otherwise take_report applies a login or a refusal
 * to every device of the stored snapshot at the session's host, and posts one save only when some
 * finding changed.
 */
#include "engine/viewer_findings.h"

#include <boost/asio/post.hpp>
#include <string>
#include <vector>

#include "engine/blocking.h"
#include "launch/target.h"
#include "util.h"

namespace tdw::engine {
namespace {

// The keys of the stored snapshot's devices that are reached at `host`.
std::vector<std::string> devices_at(const Inner& inner, const std::string& host) {
  return inner.snapshot.read([&](const Snapshot* s) {
    std::vector<std::string> keys;
    // Before the first refresh there is no snapshot, so no device takes the report.
    if (!s) return keys;
    for (const Device& d : s->devices) {
      if (launch::device_address(d) == host) keys.push_back(d.key);
    }
    return keys;
  });
}

void take_report(const InnerPtr& inner, const std::string& host, Port port, vnc::PortReport report) {
  bool changed = false;
  const Time now = util::now();
  // The keys are copied out under the snapshot's read lock, which is let go before the finding
  // store's lock is taken.
  for (const std::string& key : devices_at(*inner, host)) {
    switch (report) {
      case vnc::PortReport::LoggedIn:
        changed |= inner->vnc_findings.found_open(key, host, port, std::nullopt, now);
        break;
      case vnc::PortReport::Refused:
        changed |= inner->vnc_findings.found_closed(key, host, port);
        break;
    }
  }
  if (!changed) return;
  // The session's thread must not wait for the file system.
  boost::asio::post(blocking_pool(), [inner] { inner->vnc_findings.save(); });
}

} // namespace

vnc::PortReportSubscription listen_to_viewers(const InnerPtr& inner) {
  return vnc::PortReportSubscription(
      [weak = std::weak_ptr<Inner>(inner)](const std::string& host, std::uint16_t port, vnc::PortReport report) {
        if (const InnerPtr alive = weak.lock()) take_report(alive, host, port, report);
      });
}

} // namespace tdw::engine
