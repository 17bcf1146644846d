/*
 * Keeps one process-wide registry of port-report listeners, keyed by rising ids. Subscriptions add
 * and remove their entry under a mutex. report_port copies the listener pointers out under that
 * mutex and calls them after releasing it. Shared ownership keeps a listener alive for a report
 * already under way while it is unsubscribed.
 */
#include "vnc/port_reports.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tdw::vnc {
namespace {

struct Registry {
  std::mutex mutex;
  // Ids start at 1 because 0 marks a subscription that holds nothing.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::shared_ptr<const PortReportListener>> listeners;
};

// Never destroyed: a session thread may still report while the process ends.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

} // namespace

PortReportSubscription::PortReportSubscription(PortReportListener listener) {
  auto shared = std::make_shared<const PortReportListener>(std::move(listener));
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.listeners.emplace(id_, std::move(shared));
}

PortReportSubscription::~PortReportSubscription() { reset(); }

// The moved-from object is left with id 0, so its destructor removes nothing.
PortReportSubscription::PortReportSubscription(PortReportSubscription&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

PortReportSubscription& PortReportSubscription::operator=(PortReportSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void PortReportSubscription::reset() {
  if (id_ == 0) return;
  Registry& r = registry();
  // `gone` lives outside the locked block, so the listener is released after the mutex is
  // unlocked. If a report still holds a copy, the listener lives until that report ends.
  std::shared_ptr<const PortReportListener> gone;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.listeners.find(id_);
    if (it != r.listeners.end()) {
      gone = std::move(it->second);
      r.listeners.erase(it);
    }
  }
  id_ = 0;
}

void report_port(const std::string& host, std::uint16_t port, PortReport report) {
  std::vector<std::shared_ptr<const PortReportListener>> listeners;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    listeners.reserve(r.listeners.size());
    // The shared pointers are copied out, so listeners removed during the calls below stay valid
    // until the calls end.
    for (const auto& entry : r.listeners) listeners.push_back(entry.second);
  }
  // Called without the lock: a listener may come or go meanwhile.
  for (const auto& listener : listeners) {
    try {
      (*listener)(host, port, report);
    } catch (...) {
      // A listener's failure is its own; the session goes on.
    }
  }
}

} // namespace tdw::vnc
