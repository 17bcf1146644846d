#pragma once

#include "models.h"
#include "tailscale/child.h"
#include "tailscale/prefs.h"
#include "tailscale/status.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace tdw::tailscale {

using RunOutput = ChildOutput;

// Runs the local `tailscale` program. Made anew for every operation from the
// current settings (see locate()); holds nothing but the program's path.
// Every failure is a CoreError of kind Tailscale unless noted.
class Cli {
public:
  explicit Cli(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // One run under `timeout`; the exit status is not judged.
  boost::asio::awaitable<RunOutput> run(std::vector<std::string> args, std::chrono::seconds timeout) const;

  // One run; standard output (lossy UTF-8, untrimmed) on exit status 0, else a
  // failure carrying the trimmed standard error, else the trimmed standard output.
  boost::asio::awaitable<std::string> run_ok(std::vector<std::string> args, std::chrono::seconds timeout) const;

  // "status --json" (6 s), read whatever the exit status.
  boost::asio::awaitable<Status> status() const;
  // The same in two steps: the run, then the status read from its output (a
  // large tailnet's takes a while to read; the caller chooses the thread and
  // the reader, and judges the reader's result with `error_output`, the
  // run's standard error).
  boost::asio::awaitable<RunOutput> status_output() const;
  static Status status_from(json::Result<Status> read, std::string_view error_output);
  // "debug prefs" (4 s); an unreadable answer fails with "JSON: {}".
  boost::asio::awaitable<Prefs> prefs() const;
  // "version" (3 s): the program's output, untrimmed.
  boost::asio::awaitable<std::string> version() const;
  // "ping --c 3 --timeout 3s {address}" (12 s): standard output followed by
  // standard error, read by parse_ping. Fails (NotFound) before running for an
  // address that is neither an IP address nor a DNS name.
  boost::asio::awaitable<PingResult> ping(std::string address) const;
  // "file cp {path} {address}:" (600 s); an IPv6 address is written in
  // brackets. Address checked as for ping; a path that would read as an option
  // is refused.
  boost::asio::awaitable<void> send_file(std::string path, std::string address) const;
  // "switch --list" (4 s), read by parse_profiles.
  boost::asio::awaitable<std::vector<LocalProfile>> profiles() const;
  // "switch {id}" (15 s); an id that would read as an option is refused.
  boost::asio::awaitable<void> switch_profile(std::string id) const;
  // "up" or "down" (20 s).
  boost::asio::awaitable<void> set_running(bool running) const;

private:
  std::string path_;
};

// Whether `address` is an IP address or a DNS name (letters, digits, "-" and
// "_" in labels that do not begin with "-", an optional final dot), and so
// safe to hand to the program as a target.
bool is_valid_target(std::string_view address);

} // namespace tdw::tailscale
