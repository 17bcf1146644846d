#pragma once

// Test doubles for the engine: a fake `tailscale` program driven by files, a
// builder for its "status --json" output and for Headscale node lists, a
// secret store with per-account failures, and a Core wired to all of them
// in a scratch folder.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core.h"
#include "keychain/memory.h"
#include "support/launch_fakes.h"
#include "support/scratch_dir.h"

namespace tdw::test {

// A shell script standing in for `tailscale`. Each run appends its arguments
// (joined by spaces) to a log, then answers by the files of its command: the
// first argument, or "switch-list" for "switch --list". Unset commands print
// nothing and exit 0.
class FakeTailscale {
 public:
  FakeTailscale();

  std::string path() const;
  void answer(const std::string& command, const std::string& out, int code = 0, const std::string& err = "");
  // The command sleeps this long before answering.
  void delay(const std::string& command, double seconds);
  // Every run so far, oldest first.
  std::vector<std::string> calls() const;
  // Runs whose arguments begin with `prefix`.
  std::size_t count(const std::string& prefix) const;

 private:
  void write(const std::string& name, const std::string& content);
  ScratchDir dir_;
};

struct PeerJson {
  std::string id;
  std::uint64_t node_id = 0;
  std::string public_key;
  std::string host_name;
  std::string dns_name;
  std::string os = "linux";
  std::uint64_t user_id = 0;
  std::vector<std::string> ips;
  bool online = true;
  std::string last_seen;
  std::string cur_addr;
  std::vector<std::string> tags;
};

struct StatusJson {
  std::string backend_state = "Running";
  std::optional<PeerJson> self;
  std::vector<PeerJson> peers;
  std::map<std::uint64_t, std::string> logins; // user id to login name
  std::optional<std::string> tailnet;
  std::string magic_dns_suffix;

  std::string text() const;
};

struct NodeJson {
  std::uint64_t id = 0;
  std::string node_key;
  std::vector<std::string> ips;
  std::string name;
  std::string given_name;
  std::optional<std::string> user; // user name; user id = node id + 100
  bool online = true;
  std::vector<std::string> tags;
};

// {"nodes":[…]}
std::string nodes_json(const std::vector<NodeJson>& nodes);

// The display text of the CoreError that `f` throws, or "(no error)".
std::string error_text(const std::function<void()>& f);

// In-memory items; accounts listed in `failing` throw a Keychain error.
class FlakyStore final : public keychain::SecretStore {
 public:
  std::optional<std::string> read(const std::string& account) override;
  void write(const std::string& account, std::string_view data) override;
  void remove(const std::string& account) override;

  void fail(const std::string& account);
  void fail_all(bool failing);

 private:
  void check(const std::string& account);
  keychain::MemoryStore items_;
  std::mutex mutex_;
  std::set<std::string> failing_;
  bool fail_all_ = false;
};

// A core in a scratch folder, with an in-memory keychain, recorded program
// starts and the fake `tailscale` (or none, with `with_tailscale` false).
struct EngineHarness {
  explicit EngineHarness(bool with_tailscale = true);

  Inner& inner() { return *core->inner_for_test(); }
  std::filesystem::path config_dir() const { return dir / "config"; }
  // Adds a server profile with a stored API key (none when `api_key` is empty).
  ServerProfile add_server(const std::string& name, const std::string& url, const std::string& api_key);

  ScratchDir dir;
  FakeTailscale tailscale;
  FlakyStore* store = nullptr;       // owned by the core's keychain
  RecordingLauncher* launcher = nullptr; // owned by the core
  std::shared_ptr<Core> core;
};

} // namespace tdw::test
