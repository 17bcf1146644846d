/*
 * Checks that report_port delivers each host, port and outcome to the callback of every live
 * PortReportSubscription. A moved-from subscription leaves nothing registered, a callback that
 * throws does not stop the others, and no callback runs after its subscription is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vnc/port_reports.h"

namespace tdw::vnc {
namespace {

TEST(PortReports, HeardWhileTheSubscriptionLives) {
  std::vector<std::string> heard;
  auto listen = [&heard](const char* name) {
    return PortReportSubscription([&heard, name](const std::string& host, std::uint16_t port, PortReport report) {
      heard.push_back(std::string(name) + " " + host + ":" + std::to_string(port) +
                      (report == PortReport::LoggedIn ? " in" : " refused"));
    });
  };
  {
    PortReportSubscription kept;
    {
      PortReportSubscription first = listen("a");
      kept = std::move(first); // the moved-from one leaves nothing registered
    }
    // This callback throws on every report, yet the expected list shows that the other listeners
    // still heard both reports.
    PortReportSubscription failing([](const std::string&, std::uint16_t, PortReport) { throw 1; });
    report_port("100.64.0.7", 5900, PortReport::LoggedIn);
    PortReportSubscription second = listen("b");
    report_port("::1", 5901, PortReport::Refused);
  }
  // Every subscription has been destroyed by now, so this report reaches no listener.
  report_port("100.64.0.7", 5900, PortReport::LoggedIn);
  EXPECT_EQ(heard, (std::vector<std::string>{"a 100.64.0.7:5900 in", "a ::1:5901 refused",
                                             "b ::1:5901 refused"}));
}

} // namespace
} // namespace tdw::vnc
