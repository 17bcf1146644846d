#include "probe.h"

#include "runtime.h"
#include "util.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tdw::probe {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace net::experimental::awaitable_operators;

// Completions as values: the first of two racing operations decides.
constexpr auto kAwait = net::as_tuple(net::use_awaitable);

bool says_nothing_listens(const boost::system::error_code& ec) {
  return ec == net::error::connection_refused || ec == net::error::connection_reset;
}

// Runs on its own strand; the resolver, socket and timer never share a thread.
net::awaitable<PortAnswer> probe_on_strand(std::string host, Port port, std::chrono::milliseconds timeout) {
  const auto start = Clock::now();
  PortAnswer answer;
  PortStatus& status = answer.status;
  status.port = port;
  status.service = service_name(port);
  // The resolver would take empty text for this computer's loopback address.
  if (util::is_blank(host)) co_return answer;

  auto executor = co_await net::this_coro::executor;
  net::steady_timer deadline(executor, start + timeout);

  // "[v6]:port" and "host:port" name the same thing as host and port apart.
  tcp::resolver resolver(executor);
  auto resolved = co_await (resolver.async_resolve(host, std::to_string(port), kAwait) || deadline.async_wait(kAwait));
  if (resolved.index() != 0) co_return answer;
  auto [resolve_ec, endpoints] = std::get<0>(std::move(resolved));
  if (resolve_ec) co_return answer;

  tcp::socket socket(executor);
  auto connected = co_await (net::async_connect(socket, endpoints, kAwait) || deadline.async_wait(kAwait));
  if (connected.index() != 0) co_return answer;
  // With several addresses, the last one's answer.
  if (const boost::system::error_code ec = std::get<0>(std::get<0>(connected))) {
    answer.refused = says_nothing_listens(ec);
    co_return answer;
  }

  boost::system::error_code ignored;
  socket.close(ignored);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  status.open = true;
  status.latency_ms = static_cast<std::uint32_t>(elapsed.count());
  co_return answer;
}

} // namespace

std::string service_name(Port port) {
  switch (port) {
    case 21: return "FTP";
    case 22: return "SSH";
    case 23: return "Telnet";
    case 80:
    case 8000:
    case 8008:
    case 8080:
    case 8888: return "HTTP";
    case 443:
    case 8443:
    case 9443: return "HTTPS";
    case 445: return "SMB";
    case 3000: return "Web";
    case 3389: return "RDP";
    case 9090: return "Cockpit";
    default: break;
  }
  if (port >= 5900 && port <= 5909) return "VNC";
  return "TCP";
}

net::awaitable<PortStatus> probe_port(std::string host, Port port, std::chrono::milliseconds timeout) {
  PortAnswer answer = co_await net::co_spawn(net::make_strand(tdw::rt()),
                                             probe_on_strand(std::move(host), port, timeout), net::use_awaitable);
  co_return std::move(answer.status);
}

net::awaitable<std::vector<PortStatus>> probe_ports(std::string host, std::vector<Port> ports,
                                                    std::chrono::milliseconds timeout) {
  std::vector<PortAnswer> answers = co_await probe_port_answers(std::move(host), std::move(ports), timeout);
  std::vector<PortStatus> results;
  results.reserve(answers.size());
  for (PortAnswer& a : answers) results.push_back(std::move(a.status));
  co_return results;
}

net::awaitable<std::vector<PortAnswer>> probe_port_answers(std::string host, std::vector<Port> ports,
                                                          std::chrono::milliseconds timeout) {
  std::vector<PortAnswer> results(ports.size());
  if (ports.empty()) co_return results;
  // Each probe reports its end through the channel, which has room for all
  // of them; this task takes the reports only once every probe has been
  // started, so nothing of it is in use any more when it ends.
  using Done = net::experimental::concurrent_channel<void(boost::system::error_code, std::size_t, PortAnswer)>;
  auto done = std::make_shared<Done>(co_await net::this_coro::executor, ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    net::co_spawn(net::make_strand(tdw::rt()), probe_on_strand(host, ports[i], timeout),
                  [done, i, port = ports[i]](std::exception_ptr failure, PortAnswer answer) {
                    // A probe only fails when it cannot even start (out of memory): closed.
                    if (failure) answer = PortAnswer{PortStatus{port, service_name(port), false, std::nullopt}, false};
                    done->try_send(boost::system::error_code{}, i, std::move(answer));
                  });
  }
  for (std::size_t n = 0; n < ports.size(); ++n) {
    auto [i, answer] = co_await done->async_receive(net::use_awaitable);
    results[i] = std::move(answer);
  }
  co_return results;
}

} // namespace tdw::probe
