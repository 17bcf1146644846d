/*
 * FakeTailscale keeps its answers as files in a scratch folder that the generated shell script
 * reads on every run. The JSON builders turn plain structs into status and node-list text through
 * Boost.JSON. FlakyStore puts a mutex-guarded failure check in front of an in-memory store.
 * EngineHarness hands that store and a recording launcher to a new Core and keeps raw pointers to
 * both for the tests.
 */
#include "support/engine_harness.h"

#include <sys/stat.h>

#include <boost/json.hpp>
#include <fstream>
#include <sstream>

#include "error.h"

namespace tdw::test {

namespace json = boost::json;

FakeTailscale::FakeTailscale() {
  const std::string d = dir_.path().string();
  // The scratch path is written into the script, so it finds this object's files whatever folder
  // it runs from. $c picks the answer files: "switch --list" reads switch-list.out, while any
  // other switch reads switch.out.
  write("tailscale",
        "#!/bin/sh\n"
        "d='" + d + "'\n"
        "printf '%s\\n' \"$*\" >> \"$d/calls.log\"\n"
        "c=\"$1\"\n"
        "if [ \"$1\" = switch ] && [ \"$2\" = --list ]; then c=switch-list; fi\n"
        "if [ -f \"$d/$c.sleep\" ]; then sleep \"$(cat \"$d/$c.sleep\")\"; fi\n"
        "if [ -f \"$d/$c.out\" ]; then cat \"$d/$c.out\"; fi\n"
        "if [ -f \"$d/$c.err\" ]; then cat \"$d/$c.err\" >&2; fi\n"
        "if [ -f \"$d/$c.code\" ]; then exit \"$(cat \"$d/$c.code\")\"; fi\n"
        "exit 0\n");
  ::chmod((dir_ / "tailscale").c_str(), 0700);
}

std::string FakeTailscale::path() const { return (dir_ / "tailscale").string(); }

void FakeTailscale::write(const std::string& name, const std::string& content) {
  const auto target = dir_ / name;
  const auto temp = dir_ / (name + ".new");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::filesystem::rename(temp, target); // a running script never sees half a file
}

// All three files are rewritten on every call, so an empty err clears an earlier error text and
// code 0 clears an earlier failure.
void FakeTailscale::answer(const std::string& command, const std::string& out, int code, const std::string& err) {
  write(command + ".out", out);
  write(command + ".err", err);
  write(command + ".code", std::to_string(code));
}

void FakeTailscale::delay(const std::string& command, double seconds) {
  write(command + ".sleep", std::to_string(seconds));
}

std::vector<std::string> FakeTailscale::calls() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ / "calls.log");
  // Before the first run calls.log does not exist, and the list comes back empty.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t FakeTailscale::count(const std::string& prefix) const {
  std::size_t n = 0;
  // The match is on the start of the line, so count("status") also counts "status --json".
  for (const auto& line : calls()) n += line.starts_with(prefix) ? 1 : 0;
  return n;
}

namespace {

json::array strings(const std::vector<std::string>& list) {
  json::array a;
  for (const auto& s : list) a.emplace_back(s);
  return a;
}

json::object peer_object(const PeerJson& p) {
  json::object o;
  o["ID"] = p.id;
  o["NodeID"] = p.node_id;
  o["PublicKey"] = p.public_key;
  o["HostName"] = p.host_name;
  o["DNSName"] = p.dns_name;
  o["OS"] = p.os;
  o["UserID"] = p.user_id;
  o["TailscaleIPs"] = strings(p.ips);
  // An empty tag list is left out rather than written as an empty array.
  if (!p.tags.empty()) o["Tags"] = strings(p.tags);
  o["CurAddr"] = p.cur_addr;
  o["Online"] = p.online;
  // An empty last_seen becomes the fixed zero-time text rather than an empty string.
  o["LastSeen"] = p.last_seen.empty() ? "0001-01-01T00:00:00Z" : p.last_seen;
  return o;
}

} // namespace

std::string StatusJson::text() const {
  json::object o;
  o["Version"] = "1.90.0";
  o["BackendState"] = backend_state;
  if (self) o["Self"] = peer_object(*self);
  json::object peer_map;
  // Peers are keyed by public key, or by id when the key is empty. Two peers with the same key
  // share one entry, and the later one wins.
  for (const auto& p : peers) peer_map[p.public_key.empty() ? p.id : p.public_key] = peer_object(p);
  o["Peer"] = std::move(peer_map);
  json::object users;
  for (const auto& [id, login] : logins) {
    // User ids become decimal string keys, so id 7 is keyed "7".
    users[std::to_string(id)] = json::object{{"ID", id}, {"LoginName", login}, {"DisplayName", login}};
  }
  o["User"] = std::move(users);
  // CurrentTailnet is written only when a tailnet is set, while the top-level MagicDNSSuffix is
  // always written.
  if (tailnet) o["CurrentTailnet"] = json::object{{"Name", *tailnet}, {"MagicDNSSuffix", magic_dns_suffix}};
  o["MagicDNSSuffix"] = magic_dns_suffix;
  return json::serialize(o);
}

std::string nodes_json(const std::vector<NodeJson>& nodes) {
  json::array list;
  for (const auto& n : nodes) {
    json::object o;
    o["id"] = std::to_string(n.id);
    o["nodeKey"] = n.node_key;
    o["ipAddresses"] = strings(n.ips);
    o["name"] = n.name;
    o["givenName"] = n.given_name;
    // The user id is derived from the node id: node 5 gets user id "105".
    if (n.user) o["user"] = json::object{{"id", std::to_string(n.id + 100)}, {"name", *n.user}};
    o["online"] = n.online;
    o["tags"] = strings(n.tags);
    list.emplace_back(std::move(o));
  }
  return json::serialize(json::object{{"nodes", std::move(list)}});
}

std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const CoreError& e) {
    // Only CoreError is caught here; any other exception passes through to the caller.
    return e.message();
  }
  return "(no error)";
}

void FlakyStore::check(const std::string& account) {
  std::lock_guard lock(mutex_);
  // fail_all overrides the per-account list, and the throw happens while the lock is held.
  if (fail_all_ || failing_.contains(account)) throw CoreError::keychain("verweigert");
}

std::optional<std::string> FlakyStore::read(const std::string& account) {
  // The check runs first, so a failing account neither reads nor changes the stored items.
  check(account);
  return items_.read(account);
}

void FlakyStore::write(const std::string& account, std::string_view data) {
  check(account);
  items_.write(account, data);
}

void FlakyStore::remove(const std::string& account) {
  check(account);
  items_.remove(account);
}

void FlakyStore::fail(const std::string& account) {
  std::lock_guard lock(mutex_);
  failing_.insert(account);
}

void FlakyStore::fail_all(bool failing) {
  std::lock_guard lock(mutex_);
  fail_all_ = failing;
}

EngineHarness::EngineHarness(bool with_tailscale) {
  // The raw pointers are taken before ownership moves into the Core, and they stay usable only as
  // long as the core lives.
  auto flaky = std::make_unique<FlakyStore>();
  auto recorder = std::make_unique<RecordingLauncher>();
  store = flaky.get();
  launcher = recorder.get();
  core = Core::create((dir / "config").string(), (dir / "cache").string(), std::nullopt,
                      Core::Seams{std::move(flaky), std::move(recorder)});
  Settings settings = core->settings();
  // Without tailscale, the setting points at a path in the scratch folder that is never created.
  settings.tailscale_path = with_tailscale ? tailscale.path() : (dir / "no-tailscale").string();
  core->save_settings(settings);
}

ServerProfile EngineHarness::add_server(const std::string& name, const std::string& url, const std::string& api_key) {
  ServerProfile profile;
  profile.name = name;
  profile.url = url;
  // An empty api_key becomes nullopt, so no key is stored.
  return core->save_server(profile, api_key.empty() ? std::nullopt : std::optional<std::string>(api_key));
}

} // namespace tdw::test
