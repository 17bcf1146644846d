#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tdw::vnc {

// What a session of the built-in viewer learnt about its server's port.
enum class PortReport {
  LoggedIn, // the server let the session in (after its authentication, if any)
  Refused,  // the host answered that nothing listens on the port: refused or reset
};
// A connection that could not be made for another reason (no answer in
// time, host unreachable, name not resolved) says nothing about the port and
// is not reported.

// Receives the reports of every session of the process, on the session's
// thread: it must not block, nor call back into the session.
using PortReportListener = std::function<void(const std::string& host, std::uint16_t port, PortReport)>;

// A listener that hears reports while this object lives. A report under way
// when it is destroyed may still reach the listener once.
class PortReportSubscription {
public:
  PortReportSubscription() = default;
  explicit PortReportSubscription(PortReportListener listener);
  ~PortReportSubscription();
  PortReportSubscription(PortReportSubscription&& other) noexcept;
  PortReportSubscription& operator=(PortReportSubscription&& other) noexcept;
  PortReportSubscription(const PortReportSubscription&) = delete;
  PortReportSubscription& operator=(const PortReportSubscription&) = delete;

private:
  void reset();
  std::uint64_t id_ = 0; // 0: none
};

// Tells every listener; a listener that throws is skipped.
void report_port(const std::string& host, std::uint16_t port, PortReport report);

} // namespace tdw::vnc
