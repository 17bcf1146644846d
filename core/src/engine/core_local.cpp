// Operations through the local `tailscale` program: ping, file send, login
// profiles, profile switch, up and down. Demo mode runs no program.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "demo/hooks.h"
#include "engine/core.h"
#include "error.h"
#include "launch/target.h"

namespace tdw {
namespace {

namespace net = boost::asio;

// In demo mode a ping waits this long on a steady timer before giving the demonstration result.
constexpr std::chrono::milliseconds kDemoPingPause{600};

// Throws a tailscale CoreError when no CLI is available. The tasks call this only after their demo
// check, so demo mode never needs the program.
tailscale::Cli require_cli(const Inner& inner) {
  auto cli = inner.cli();
  if (!cli) throw CoreError::tailscale("CLI nicht gefunden");
  return std::move(*cli);
}

// A device without a usable address fails with not_found before any program is run.
std::string require_address(const Device& device) {
  auto address = launch::device_address(device);
  if (!address) throw CoreError::not_found("Keine Adresse");
  return std::move(*address);
}

// The device is looked up before the demo check, so an unknown key fails in both modes. The demo
// pause is awaited on the task's executor, so it does not block a thread.
net::awaitable<PingResult> ping_task(InnerPtr inner, std::string key) {
  const Device device = inner->device(key);
  if (inner->demo()) {
    net::steady_timer pause(co_await net::this_coro::executor, kDemoPingPause);
    co_await pause.async_wait(net::use_awaitable);
    co_return demo::ping(device);
  }
  const tailscale::Cli cli = require_cli(*inner);
  co_return co_await cli.ping(require_address(device));
}

// In demo mode nothing is sent, but the device lookup still runs and can fail.
net::awaitable<void> send_file_task(InnerPtr inner, std::string key, std::string path) {
  const Device device = inner->device(key);
  if (inner->demo()) co_return;
  const tailscale::Cli cli = require_cli(*inner);
  co_await cli.send_file(std::move(path), require_address(device));
}

net::awaitable<std::vector<LocalProfile>> local_profiles_task(InnerPtr inner) {
  if (inner->demo()) co_return demo::profiles();
  const tailscale::Cli cli = require_cli(*inner);
  co_return co_await cli.profiles();
}

// The preferences cache is reset only after the switch succeeds; if switch_profile throws, the
// cached entry stays.
net::awaitable<void> switch_profile_task(InnerPtr inner, std::string id) {
  if (inner->demo()) co_return;
  const tailscale::Cli cli = require_cli(*inner);
  co_await cli.switch_profile(std::move(id));
  // The next refresh reads the new profile's preferences.
  inner->prefs_cache.with([](std::optional<PrefsEntry>& p) { p.reset(); });
}

// `up` is handed straight to the CLI; in demo mode the call does nothing and succeeds.
net::awaitable<void> set_running_task(InnerPtr inner, bool up) {
  if (inner->demo()) co_return;
  const tailscale::Cli cli = require_cli(*inner);
  co_await cli.set_running(up);
}

} // namespace

CoreService::Task<PingResult> Core::ping(std::string device_key) {
  return ping_task(inner_, std::move(device_key));
}

CoreService::Task<void> Core::send_file(std::string device_key, std::string path) {
  return send_file_task(inner_, std::move(device_key), std::move(path));
}

CoreService::Task<std::vector<LocalProfile>> Core::local_profiles() { return local_profiles_task(inner_); }

CoreService::Task<void> Core::switch_profile(std::string id) { return switch_profile_task(inner_, std::move(id)); }

CoreService::Task<void> Core::set_tailscale_running(bool up) { return set_running_task(inner_, up); }

} // namespace tdw
