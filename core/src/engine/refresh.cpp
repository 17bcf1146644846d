// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/refresh.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <span>
#include <tuple>
#include <variant>

#include "config/server_url.h"
#include "demo/data.h"
#include "engine/blocking.h"
#include "engine/compute.h"
#include "engine/merge.h"
#include "engine/parallel.h"
#include "engine/peer_id.h"
#include "engine/server_keys.h"
#include "error.h"
#include "headscale/node_list_reading.h"
#include "runtime.h"
#include "snapshot_storage.h"
#include "tailscale/lines.h"
#include "utf8.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;
using namespace net::experimental::awaitable_operators;

constexpr Time kPrefsMaxAge = 61;

// What the local client told one refresh.
struct LocalView {
  LocalState state;
  std::optional<tailscale::Status> status;
};

SharedSnapshot store(Inner& inner, Snapshot snapshot) { return inner.snapshot.store(std::move(snapshot)); }

std::mutex free_hook_mutex;
std::function<void()> free_hook; // under free_hook_mutex

// Frees `held` (a shared pointer or an optional) as a job of its own on the
// worker pool.
template <class Held>
void free_off_the_path(Held held) {
  net::post(tdw::rt(), [held = std::move(held)]() mutable {
    held.reset();
    std::function<void()> hook;
    {
      std::lock_guard lock(free_hook_mutex);
      hook = free_hook;
    }
    if (hook) hook();
  });
}

SharedSnapshot demo_snapshot(Inner& inner) {
  Snapshot snapshot = inner.config.read([](const AppConfig& c) {
    return demo::snapshot(c.servers, std::map<std::string, DeviceMeta>(c.devices.begin(), c.devices.end()));
  });
  return store(inner, std::move(snapshot));
}

// The status is read in slices of peers side by side, a large tailnet's
// being tens of milliseconds of work. It is read on the blocking pool's
// threads, idle during a refresh, rather than the compute pool's: there it
// would wait behind the servers' answers, which arrive first, and the local
// client's answer is the one a refresh waits for last.
net::awaitable<std::variant<tailscale::Status, CoreError>> try_status(tailscale::Cli cli) {
  try {
    tailscale::RunOutput output = co_await cli.status_output();
    auto parse = [text = std::move(output.out)]() mutable {
      return std::make_shared<tailscale::StatusReading>(std::move(text));
    };
    std::shared_ptr<tailscale::StatusReading> reading = co_await engine::run_blocking(std::move(parse));
    const std::function<void(std::size_t)> read_slice = [&reading](std::size_t i) { reading->read_slice(i); };
    co_await engine::side_by_side(reading->slices(), read_slice, engine::blocking_pool());
    auto finish = [reading, err = std::move(output.err)] {
      return tailscale::Cli::status_from(reading->finish(), err);
    };
    co_return co_await engine::run_blocking(std::move(finish));
  } catch (const CoreError& e) {
    co_return e;
  }
}

net::awaitable<std::optional<tailscale::Prefs>> try_prefs(tailscale::Cli cli, bool needed) {
  if (!needed) co_return std::nullopt;
  try {
    co_return co_await cli.prefs();
  } catch (const CoreError&) {
    co_return std::nullopt; // older preferences stay in use
  }
}

net::awaitable<std::optional<std::string>> try_version(const tailscale::Cli& cli) {
  try {
    const std::string output = co_await cli.version();
    const auto lines = tailscale::split_lines(output);
    if (lines.empty()) co_return std::nullopt;
    co_return std::string(util::trim(lines.front()));
  } catch (const CoreError&) {
    co_return std::nullopt;
  }
}

std::optional<std::string> backend_error(const std::string& state) {
  if (state == "Running") return std::nullopt;
  if (state == "Stopped") return "Tailscale ist gestoppt";
  if (state == "NoState" || state == "Starting") return "Tailscale startet …";
  if (state == "NeedsLogin") return "Tailscale benötigt eine Anmeldung";
  return "Tailscale-Status: " + state;
}

void fill_from_status(LocalState& local, const tailscale::Status& status) {
  local.available = true;
  local.backend_state = status.backend_state;
  if (status.current_tailnet) local.tailnet = status.current_tailnet->name;
  if (!status.magic_dns_suffix.empty()) local.magic_dns_suffix = status.magic_dns_suffix;
  if (status.self) {
    local.self_name = status.self->short_name();
    if (status.self->tailscale_ips) {
      for (const std::string& ip : *status.self->tailscale_ips) {
        if (ip.find(':') == std::string::npos) {
          local.self_ip = ip;
          break;
        }
      }
    }
  }
  local.error = backend_error(status.backend_state);
}

// What the local client says: its status, its preferences (read again once
// they are a minute old) and its version (read once).
net::awaitable<LocalView> read_local(Inner& inner) {
  LocalView view;
  auto cli = inner.cli();
  if (!cli) {
    view.state.error = "Tailscale-CLI nicht gefunden. Pfad in den Einstellungen hinterlegen.";
    co_return view;
  }
  view.state.cli_path = util::utf8_lossy(cli->path());

  const Time now = util::now();
  const bool prefs_needed = inner.prefs_cache.with(
      [now](const std::optional<PrefsEntry>& p) { return !p || now - p->read_at >= kPrefsMaxAge; });
  // Named references, not structured bindings: the lambdas below use them.
  auto answers = co_await (try_status(*cli) && try_prefs(*cli, prefs_needed));
  auto& status = std::get<0>(answers);
  auto& prefs = std::get<1>(answers);
  if (prefs) {
    inner.prefs_cache.with([&](std::optional<PrefsEntry>& p) { p = PrefsEntry{util::now(), std::move(*prefs)}; });
  }

  const bool version_known = inner.cli_version.with([](const std::optional<std::string>& v) { return v.has_value(); });
  if (!version_known) {
    auto version = co_await try_version(*cli);
    inner.cli_version.with([&](std::optional<std::string>& v) {
      if (!v) v = std::move(version);
    });
  }
  view.state.version = inner.cli_version.copy();

  if (auto* error = std::get_if<CoreError>(&status)) {
    view.state.error = error->message();
  } else {
    view.status = std::move(std::get<tailscale::Status>(status));
    fill_from_status(view.state, *view.status);
  }
  view.state.control_url = inner.prefs_cache.with([](const std::optional<PrefsEntry>& p) -> std::optional<std::string> {
    if (!p || p->prefs.control_url.empty()) return std::nullopt;
    return p->prefs.control_url;
  });
  co_return view;
}

// The first time the local client names its control server, marks the
// configuration onboarded and adds that server as a profile, unless it is
// Tailscale's own or a profile already points at it. Returns whether the
// configuration was marked onboarded now.
bool onboard(Inner& inner, const LocalState& local) {
  return inner.config.write([&](AppConfig& c) {
    if (c.onboarded) return false;
    c.onboarded = true;
    const std::string authority = config::url_authority(*local.control_url);
    if (authority.ends_with(kTailscaleControlDomain)) return true;
    const bool known = std::any_of(c.servers.begin(), c.servers.end(), [&](const ServerProfile& s) {
      return config::url_authority(s.url) == authority;
    });
    if (known) return true;
    ServerProfile profile;
    profile.id = engine::new_server_id();
    profile.name = local.tailnet ? *local.tailnet : authority.substr(0, authority.find(':'));
    profile.url = config::normalize_url(*local.control_url);
    c.servers.push_back(std::move(profile));
    return true;
  });
}

// The answer is read on the compute pool, its nodes in slices side by side:
// a large tailnet's takes tens of milliseconds of work, which would hold up
// a worker thread that the local client's status and the other servers'
// answers need meanwhile.
net::awaitable<std::variant<std::vector<headscale::Node>, CoreError>> try_nodes(headscale::Client client) {
  try {
    std::string answer = co_await client.nodes_answer();
    auto parse = [answer = std::move(answer)]() mutable {
      return std::make_shared<headscale::NodeListReading>(std::move(answer));
    };
    std::shared_ptr<headscale::NodeListReading> reading = co_await engine::run_computing(std::move(parse));
    const std::function<void(std::size_t)> read_slice = [&reading](std::size_t i) { reading->read_slice(i); };
    co_await engine::side_by_side(reading->slices(), read_slice);
    auto finish = [reading] { return reading->finish(); };
    co_return co_await engine::run_computing(std::move(finish));
  } catch (const CoreError& e) {
    co_return e;
  }
}

net::awaitable<std::optional<std::string>> find_version(headscale::Client client,
                                                        std::optional<std::string> cached) {
  if (cached) co_return cached;
  try {
    std::string version = co_await client.version();
    if (!version.empty()) co_return version;
  } catch (const CoreError&) {
  }
  co_return std::nullopt;
}

// One server's nodes and version, fetched together into the API cache; a
// failure keeps the nodes of the last success beside the error.
net::awaitable<void> fetch_server(InnerPtr inner, ServerProfile server) {
  Inner* const state = inner.get();
  auto read_key = [state, id = server.id] { return state->api_key(id); };
  auto key = co_await engine::run_blocking(std::move(read_key));
  headscale::Client client(inner->http(), server.url, std::move(key));
  auto cached = inner->api_cache.with([&](std::map<std::string, ApiCache>& cache) -> std::optional<std::string> {
    auto it = cache.find(server.id);
    return it == cache.end() ? std::nullopt : it->second.version;
  });
  // Named references, not structured bindings: the lambda below uses them.
  auto fetched = co_await (try_nodes(client) && find_version(client, std::move(cached)));
  auto& nodes = std::get<0>(fetched);
  auto& version = std::get<1>(fetched);

  std::shared_ptr<const std::vector<headscale::Node>> fetched_nodes;
  if (auto* list = std::get_if<std::vector<headscale::Node>>(&nodes)) {
    fetched_nodes = std::make_shared<const std::vector<headscale::Node>>(std::move(*list));
  }
  // The nodes replaced go once the hold has ended (see below).
  std::shared_ptr<const std::vector<headscale::Node>> replaced;
  inner->api_cache.with([&](std::map<std::string, ApiCache>& cache) {
    ApiCache& entry = cache[server.id];
    if (fetched_nodes) {
      replaced = std::exchange(entry.nodes, std::move(fetched_nodes));
      entry.version = std::move(version);
      entry.error.reset();
      entry.ok = true;
      return;
    }
    // The last nodes stay beside the error.
    entry.version = std::move(version);
    entry.error = std::get<CoreError>(nodes).message();
    entry.ok = false;
  });
  // A large server's node list takes a while to free: that happens as a job
  // of its own on the worker threads (idle while the answers are read on the
  // compute pool), instead of holding up the refresh that waits for this
  // fetch. Posted to the pool itself, not to this task's executor: that is
  // the refresh's strand, where the free would run between the refresh's own
  // steps.
  if (replaced) free_off_the_path(std::move(replaced));
}

// Every server with an API key, fetched together.
net::awaitable<void> fetch_servers(InnerPtr inner, std::vector<ServerProfile> servers) {
  std::vector<net::awaitable<void>> fetches;
  for (const ServerProfile& server : servers) {
    if (server.has_api_key) fetches.push_back(fetch_server(inner, server));
  }
  co_await engine::run_all(std::move(fetches));
}

ServerState server_state(const ServerProfile& server, bool is_local, const ApiCache* entry,
                         std::span<const Device> devices) {
  ServerState s;
  s.server_id = server.id;
  s.name = server.name;
  s.url = server.url;
  s.headplane_url = server.headplane_url;
  s.is_local_tailnet = is_local;
  s.api_configured = server.has_api_key;
  if (entry) {
    s.api_ok = entry->ok;
    s.api_error = entry->error;
    s.version = entry->version;
  }
  s.device_count = static_cast<std::uint32_t>(devices.size());
  s.online_count = static_cast<std::uint32_t>(
      std::count_if(devices.begin(), devices.end(), [](const Device& d) { return d.online; }));
  return s;
}

// One server's part of the snapshot.
struct ServerPart {
  std::string_view server_id;
  const std::vector<headscale::Node>* nodes;
  bool is_local;
  const tailscale::Status* status; // null unless the server is the local tailnet's
  std::optional<MergePlan> plan;
  std::size_t first = 0; // where its devices start in the snapshot's list
};

// The snapshot: every server's cached nodes merged with the local status into
// devices, with the servers' states and the local state. The servers' merges
// are planned side by side, then their devices built side by side, each
// straight into its part of the one list, built in storage that an earlier
// snapshot left behind once it was let go.
net::awaitable<Snapshot> build_snapshot(InnerPtr inner, const std::vector<ServerProfile>& servers,
                                        const std::optional<std::string>& local_id, LocalView& local) {
  const DeviceMetaMap metas = inner->config.read([](const AppConfig& c) { return c.devices; });
  const ProbeCache probes = inner->probe_cache.copy();
  // The servers tell no operating system: what the last snapshot showed stays
  // for nodes the local client does not list now.
  const SharedSnapshot last = inner->snapshot.get(); // held while known_os points into it
  KnownOsMap known_os;
  if (last) {
    known_os.reserve(last->devices.size());
    for (const Device& d : last->devices) {
      if (!d.os.empty()) known_os.emplace(d.key, d.os);
    }
  }
  const tailscale::Status* status = local.status ? &*local.status : nullptr;
  static const std::vector<headscale::Node> kNoNodes;

  // The servers' cache entries as they are now, their node lists shared.
  std::vector<std::optional<ApiCache>> entries = inner->api_cache.with([&](std::map<std::string, ApiCache>& cache) {
    std::vector<std::optional<ApiCache>> found;
    for (const ServerProfile& server : servers) {
      auto it = server.has_api_key ? cache.find(server.id) : cache.end();
      found.push_back(it == cache.end() ? std::nullopt : std::optional<ApiCache>(it->second));
    }
    return found;
  });

  std::vector<ServerPart> parts;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const bool is_local = local_id && *local_id == servers[i].id;
    const auto* nodes = entries[i] && entries[i]->nodes ? entries[i]->nodes.get() : &kNoNodes;
    parts.push_back(ServerPart{servers[i].id, nodes, is_local, is_local ? status : nullptr, std::nullopt, 0});
  }
  // A client in no tailnet (logged out) has no local tailnet to show.
  const bool local_pseudo = !local_id && status && status->self && engine::names_a_node(*status->self);
  if (local_pseudo) parts.push_back(ServerPart{"local", &kNoNodes, true, status, std::nullopt, 0});

  const std::function<void(std::size_t)> plan_part = [&](std::size_t i) {
    parts[i].plan.emplace(parts[i].server_id, *parts[i].nodes, parts[i].status, metas);
  };
  co_await engine::side_by_side(parts.size(), plan_part);

  Snapshot snapshot;
  snapshot.devices = snapshot_storage::take();
  std::size_t total = 0;
  for (ServerPart& part : parts) {
    part.first = total;
    total += part.plan->size();
  }
  // Only what the list gains or loses is built or freed here; the devices it
  // keeps are built over by the servers' jobs.
  if (snapshot.devices.size() > total) {
    snapshot.devices.erase(snapshot.devices.begin() + static_cast<std::ptrdiff_t>(total), snapshot.devices.end());
  } else {
    snapshot.devices.resize(total);
  }
  const Time now = util::now();
  const std::span<Device> devices(snapshot.devices);
  const std::function<void(std::size_t)> build_part = [&](std::size_t i) {
    parts[i].plan->build(devices.subspan(parts[i].first, parts[i].plan->size()), now, probes, known_os);
  };
  co_await engine::side_by_side(parts.size(), build_part);

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto part_devices = devices.subspan(parts[i].first, parts[i].plan->size());
    if (i < servers.size()) {
      const ApiCache* entry = entries[i] ? &*entries[i] : nullptr;
      snapshot.servers.push_back(server_state(servers[i], parts[i].is_local, entry, part_devices));
    } else {
      ServerProfile pseudo{"local", local.state.tailnet.value_or("Lokales Tailnet"),
                           local.state.control_url.value_or(""), std::nullopt, false};
      snapshot.servers.push_back(server_state(pseudo, true, nullptr, part_devices));
    }
  }
  snapshot.local = std::move(local.state);
  snapshot.updated_at = util::now();
  co_return snapshot;
}

net::awaitable<SharedSnapshot> refresh_on_strand(InnerPtr inner, bool include_api) {
  if (inner->demo()) co_return demo_snapshot(*inner);

  // The servers' node lists are fetched while the local client answers.
  std::vector<ServerProfile> to_fetch;
  if (include_api) to_fetch = inner->servers_with_keys();
  LocalView local = co_await (read_local(*inner) && fetch_servers(inner, std::move(to_fetch)));

  if (local.state.control_url && onboard(*inner, local.state)) {
    Inner* const state = inner.get();
    auto save = [state] { state->save(); };
    co_await engine::run_blocking(std::move(save));
  }

  const std::vector<ServerProfile> servers = inner->servers_with_keys();
  std::optional<std::string> local_id;
  if (local.state.control_url) {
    const std::string authority = config::url_authority(*local.state.control_url);
    auto it = std::find_if(servers.begin(), servers.end(),
                           [&](const ServerProfile& s) { return config::url_authority(s.url) == authority; });
    if (it != servers.end()) local_id = it->id;
  }

  Snapshot snapshot = co_await build_snapshot(inner, servers, local_id, local);
  // A large tailnet's status takes milliseconds to free: that is a job of
  // its own on the worker threads, off the refresh's strand and so off the
  // path of its answer.
  if (local.status) free_off_the_path(std::move(local.status));
  co_return store(*inner, std::move(snapshot));
}

} // namespace

void set_refresh_free_hook_for_test(std::function<void()> hook) {
  std::lock_guard lock(free_hook_mutex);
  free_hook = std::move(hook);
}

// A refresh waits on several things at once (the local client and the
// servers, a client's status and preferences, a server's nodes and version).
// The parts of such a wait, and the cancellation slots that tie them to the
// wait, are touched by whichever thread resumes each part, so a refresh runs
// on a strand of its own, as every other such wait in the core does; its
// computing still runs on the compute pool, and its requests on their
// connections' strands.
net::awaitable<SharedSnapshot> refresh(InnerPtr inner, bool include_api) {
  co_return co_await net::co_spawn(net::make_strand(tdw::rt()), refresh_on_strand(std::move(inner), include_api),
                                   net::use_awaitable);
}

} // namespace tdw
