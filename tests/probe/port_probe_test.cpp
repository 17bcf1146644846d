#include "probe.h"
#include "support/run_sync.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tdw::probe {
namespace {

using test::run_sync;
using std::chrono::milliseconds;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A listener that accepts nothing itself: the kernel completes connections
// into its backlog, which is all a probe needs.
struct Listener {
  explicit Listener(const char* address) : acceptor(io, {net::ip::make_address(address), 0}) {}
  Port port() const { return acceptor.local_endpoint().port(); }
  net::io_context io;
  tcp::acceptor acceptor;
};

Port closed_port() {
  Listener l("127.0.0.1");
  return l.port(); // closed again when the listener goes
}

TEST(Probe, ServiceNames) {
  const std::pair<Port, const char*> cases[] = {
      {21, "FTP"},  {22, "SSH"},    {23, "Telnet"},  {80, "HTTP"},  {8000, "HTTP"},  {8008, "HTTP"},
      {8080, "HTTP"}, {8888, "HTTP"}, {443, "HTTPS"}, {8443, "HTTPS"}, {9443, "HTTPS"}, {445, "SMB"},
      {3000, "Web"}, {3389, "RDP"},  {5900, "VNC"},   {5909, "VNC"},  {5910, "TCP"},   {8081, "TCP"},
      {9090, "Cockpit"}, {0, "TCP"},
  };
  for (const auto& [port, name] : cases) EXPECT_EQ(service_name(port), name) << port;
}

TEST(Probe, OpenAndClosedPortsInOrder) {
  Listener v4("127.0.0.1");
  const Port closed = closed_port();
  const auto results = run_sync(probe_ports("127.0.0.1", {v4.port(), closed, v4.port()}, milliseconds(1500)));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].open);
  EXPECT_EQ(results[0].port, v4.port());
  EXPECT_EQ(results[0].service, "TCP");
  ASSERT_TRUE(results[0].latency_ms.has_value());
  EXPECT_LT(*results[0].latency_ms, 1500u);
  EXPECT_EQ(results[1], (PortStatus{closed, "TCP", false, std::nullopt}));
  EXPECT_TRUE(results[2].open);

  // With their causes: only the closed port said that nothing listens.
  const auto answers = run_sync(probe_port_answers("127.0.0.1", {v4.port(), closed}, milliseconds(1500)));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].status.open);
  EXPECT_FALSE(answers[0].refused);
  EXPECT_EQ(answers[1].status, (PortStatus{closed, "TCP", false, std::nullopt}));
  EXPECT_TRUE(answers[1].refused);

  EXPECT_TRUE(run_sync(probe_ports("127.0.0.1", {}, milliseconds(100))).empty());
}

TEST(Probe, HostForms) {
  Listener v6("::1");
  EXPECT_TRUE(run_sync(probe_port("::1", v6.port(), milliseconds(1500))).open);

  Listener v4("127.0.0.1");
  EXPECT_TRUE(run_sync(probe_port("localhost", v4.port(), milliseconds(1500))).open);

  // Names that cannot resolve, and text that is no host at all, are closed,
  // even where this computer listens on the port.
  for (const char* host : {"no-such-host.invalid", "[::1]", "", " ", "\t\n", "::1:22"}) {
    const PortStatus s = run_sync(probe_port(host, v4.port(), milliseconds(500)));
    EXPECT_FALSE(s.open) << '"' << host << '"';
    EXPECT_EQ(s.service, service_name(v4.port()));
    EXPECT_FALSE(s.latency_ms.has_value());
  }
  const auto empty = run_sync(probe_ports("", {v4.port(), v6.port()}, milliseconds(500)));
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_FALSE(empty[0].open || empty[1].open);
  // A name that does not resolve says nothing about the port.
  const auto unresolved = run_sync(probe_port_answers("no-such-host.invalid", {v4.port()}, milliseconds(500)));
  ASSERT_EQ(unresolved.size(), 1u);
  EXPECT_FALSE(unresolved[0].status.open || unresolved[0].refused);
}

// A suite of its own: it skips where the loopback backlog never fills up.
TEST(ProbeTimeOut, GivesClosedPort) {
  // With its backlog full, a listener leaves further connection attempts
  // unanswered; non-blocking connects fill it without waiting.
  Listener busy("127.0.0.1");
  busy.acceptor.listen(0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(busy.port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> fillers;
  bool saturated = false;
  for (int i = 0; i < 64 && !saturated; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) continue;
    ASSERT_EQ(errno, EINPROGRESS);
    pollfd p{fd, POLLOUT, 0};
    saturated = ::poll(&p, 1, 100) == 0; // no answer to the handshake
  }
  if (saturated) {
    const auto start = std::chrono::steady_clock::now();
    const PortStatus s = run_sync(probe_port("127.0.0.1", busy.port(), milliseconds(300)));
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(s.latency_ms.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // No answer is not a refusal: a device asleep keeps what was found on it.
    const auto answers = run_sync(probe_port_answers("127.0.0.1", {busy.port()}, milliseconds(300)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].status.open || answers[0].refused);
  }
  for (int fd : fillers) ::close(fd);
  if (!saturated) GTEST_SKIP() << "the loopback backlog never filled up";
}

} // namespace
} // namespace tdw::probe
