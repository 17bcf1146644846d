/*
 * Wraps the local tailscale program. Each operation builds an argument list and passes it to run,
 * which calls run_child with the stored path and a per-stream output limit, then turns the
 * runner's exceptions into tailscale-kind CoreErrors that name the command. run_ok adds the
 * exit-status check, returning lossy UTF-8 standard output or failing with a text taken from the
 * outputs. Addresses, paths and profile ids from callers are checked before any run, so a value
 * starting with "-" never reaches the program where it could be read as an option.
 */
#include "tailscale/cli.h"

#include "error.h"
#include "tailscale/ping.h"
#include "tailscale/profiles.h"
#include "utf8.h"
#include "util.h"

#include <boost/asio/ip/address.hpp>

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tdw::tailscale {
namespace {

namespace net = boost::asio;
using std::chrono::seconds;

// 64 << 20 = 67108864 bytes, that is 64 MiB; run_child applies it to standard output and standard
// error separately, and the message in run shifts it back by 20 to print 64.
constexpr std::size_t kOutputLimit = std::size_t{64} << 20;

// Only for error messages: arguments are joined with single spaces and not quoted, so {"ping",
// "--c", "3"} reads "ping --c 3".
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

std::string describe(const std::system_error& e) { return CoreError::from_io_error(e).detail(); }

// Trimmed standard error wins; when that is blank, the trimmed standard output is used, which can
// itself be empty.
std::string failure_text(const RunOutput& output) {
  std::string err = util::utf8_lossy(output.err);
  if (auto t = util::trim(err); !t.empty()) return std::string(t);
  std::string out = util::utf8_lossy(output.out);
  return std::string(util::trim(out));
}

// The error-code overload of make_address reports bad text instead of throwing; it accepts both
// IPv4 and IPv6 text.
bool is_ip_address(std::string_view text) {
  boost::system::error_code ec;
  net::ip::make_address(std::string(text), ec);
  return !ec;
}

// Fails with the not_found kind, not the tailscale kind, before any child is started.
void check_target(const std::string& address) {
  if (!is_valid_target(address)) throw CoreError::not_found("Keine gültige Adresse: " + address);
}

} // namespace

// IP text is accepted first, so "::1" passes even though ':' is not a label character. Otherwise
// one final dot is dropped and the name must be 1 to 253 characters long, with labels of 1 to 63
// characters that do not start with "-". So "host." passes, while "a..b" and "." fail on an empty
// label and "-x" fails on its first character.
bool is_valid_target(std::string_view address) {
  if (address.empty()) return false;
  if (is_ip_address(address)) return true;
  std::string_view name = address;
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  while (true) {
    const auto dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

net::awaitable<RunOutput> Cli::run(std::vector<std::string> args, seconds timeout) const {
  // Built before args is moved into run_child, so the error messages below can still name the
  // command.
  const std::string command = joined(args);
  try {
    co_return co_await run_child(path_, std::move(args), timeout, kOutputLimit);
  } catch (const ChildTimedOut&) {
    throw CoreError::tailscale("`tailscale " + command + "` antwortet nicht");
  } catch (const ChildOutputTooLarge&) {
    throw CoreError::tailscale("`tailscale " + command + "` liefert mehr als " + std::to_string(kOutputLimit >> 20) +
                               " MiB Ausgabe");
  } catch (const std::system_error& e) {
    // Any system_error from run_child ends up here, whether it comes from starting the child or
    // from reading its output.
    throw CoreError::tailscale(path_ + " konnte nicht gestartet werden: " + describe(e));
  }
}

net::awaitable<std::string> Cli::run_ok(std::vector<std::string> args, seconds timeout) const {
  RunOutput output = co_await run(std::move(args), timeout);
  if (!output.success) throw CoreError::tailscale(failure_text(output));
  co_return util::utf8_lossy(output.out);
}

// Argument lists are named variables below: GCC 12 cannot keep the array of a
// braced list alive across co_await.

net::awaitable<Status> Cli::status() const {
  // The status is read from standard output whatever the exit code; status_from decides what a
  // failed read means.
  const RunOutput output = co_await status_output();
  co_return status_from(read_status(output.out), output.err);
}

net::awaitable<RunOutput> Cli::status_output() const {
  std::vector<std::string> argv{"status", "--json"};
  co_return co_await run(std::move(argv), seconds(6));
}

Status Cli::status_from(json::Result<Status> status, std::string_view error_output) {
  // A status that parses is returned even when standard error has text; only a failed read falls
  // back to standard error, then to the parser's own message.
  if (status) return std::move(status).value();
  std::string err = util::utf8_lossy(error_output);
  if (auto t = util::trim(err); !t.empty()) throw CoreError::tailscale(std::string(t));
  throw CoreError::tailscale(status.error().text());
}

net::awaitable<Prefs> Cli::prefs() const {
  std::vector<std::string> argv{"debug", "prefs"};
  const std::string text = co_await run_ok(std::move(argv), seconds(4));
  auto prefs = read_prefs(text);
  if (!prefs) throw CoreError::tailscale("JSON: " + prefs.error().text());
  co_return std::move(prefs).value();
}

net::awaitable<std::string> Cli::version() const {
  std::vector<std::string> argv{"version"};
  co_return co_await run_ok(std::move(argv), seconds(3));
}

net::awaitable<PingResult> Cli::ping(std::string address) const {
  check_target(address);
  std::vector<std::string> argv{"ping", "--c", "3", "--timeout", "3s", address};
  // run rather than run_ok: a nonzero exit still leaves output for parse_ping. Both streams are
  // joined because the pong line may appear in either.
  RunOutput output = co_await run(std::move(argv), seconds(12));
  co_return parse_ping(util::utf8_lossy(output.out) + util::utf8_lossy(output.err));
}

net::awaitable<void> Cli::send_file(std::string path, std::string address) const {
  check_target(address);
  if (path.starts_with('-')) throw CoreError::tailscale("Ungültiger Dateipfad: " + path);
  // The program reads "host:" and refuses a bare IPv6 address there.
  const bool ipv6 = address.find(':') != std::string::npos;
  // For example, "fd7a::1" becomes "[fd7a::1]:" and "host" becomes "host:".
  std::string target = ipv6 ? "[" + address + "]:" : address + ":";
  std::vector<std::string> argv{"file", "cp", std::move(path), std::move(target)};
  co_await run_ok(std::move(argv), seconds(600));
}

net::awaitable<std::vector<LocalProfile>> Cli::profiles() const {
  std::vector<std::string> argv{"switch", "--list"};
  co_return parse_profiles(co_await run_ok(std::move(argv), seconds(4)));
}

net::awaitable<void> Cli::switch_profile(std::string id) const {
  if (id.starts_with('-')) throw CoreError::tailscale("Ungültige Profil-ID: " + id);
  std::vector<std::string> argv{"switch", std::move(id)};
  co_await run_ok(std::move(argv), seconds(15));
}

net::awaitable<void> Cli::set_running(bool running) const {
  // Takes no target or options, so no checks are needed before the run.
  std::vector<std::string> argv{running ? "up" : "down"};
  co_await run_ok(std::move(argv), seconds(20));
}

} // namespace tdw::tailscale
