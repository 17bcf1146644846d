// The user operations and queries of the application model.

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <map>

#include "model/app_model.h"
#include "model/device_display.h"
#include "model/error_message.h"
#include "model/main_thread.h"
#include "model/name_order.h"
#include "model/overloaded.h"
#include "model/qt_text.h"
#include "model/recents.h"
#include "model/web_url.h"

namespace tdw::app {
void AppModel::connect(const bn::Device& device, std::optional<bn::ConnectKind> kind,
                       std::optional<bn::ConnectOptions> options) {
  // Without a core the call returns at once, with no toast and no recents entry.
  if (!core_) return;
  // The kind is chosen in this order: the explicit kind, then the device's own default action,
  // then the settings' default. For example, with no kind given and a device default of Vnc, the
  // result is Vnc.
  const bn::ConnectKind chosen =
      kind ? *kind : device.meta.default_action.value_or(settings_.default_action);
  if (chosen == bn::ConnectKind::Web) {
    const auto link = webLinkToOpen(device, options);
    // Only a link that exists and fails isWebUrl is refused. When webLinkToOpen gives no link, the
    // connect still goes on to the core.
    if (link && !isWebUrl(*link)) {
      showToast(refusedWebUrlMessage(*link), true);
      return;
    }
  }
  // The outcome comes back through executor_ to a callback that guarded ties to this model.
  core_->connect(
      device.key, chosen, options, executor_,
      guarded<bn::ConnectOutcome>(this, [this, key = device.key](auto result) {
        // On failure the device is not added to recents.
        if (!result.ok()) {
          showToast(errorMessage(result.error()), true);
          return;
        }
        // Each outcome kind has its own branch. A launch shows its description and starts watching
        // launches. A built-in VNC outcome opens a viewer, but only when a window router exists.
        std::visit(Overloaded{
                       [this](const bn::outcome::Launched& launched) {
                         showToast(launched.description, false);
                         watchLaunches();
                       },
                       [this, &key](const bn::outcome::BuiltinVnc& viewer) {
                         // The key is taken by reference from the enclosing lambda's capture,
                         // which outlives this visit.
                         if (window_router_) window_router_->openViewer(viewer, key);
                       },
                   },
                   result.value());
        // The key is added to recents after any success, even when no window router opened a
        // viewer.
        recents::add(key);
      }));
}

// At most one watch runs at a time. A call made while a watch runs only marks that a launch
// happened, so that the ending watch starts a new one.
void AppModel::watchLaunches() {
  // This is set before the early return, so a call during a running watch is remembered.
  launched_while_watching_ = true;
  if (!core_ || watching_launches_) return;
  watching_launches_ = true;
  // It is cleared because the watch starting here covers every launch so far.
  launched_while_watching_ = false;
  core_->watch_launches(executor_, guarded<void>(this, [this](auto result) {
                          // The flag is cleared first, so the watchLaunches call below can start a
                          // new watch.
                          watching_launches_ = false;
                          // After an error the toast is shown and watching still restarts. After a
                          // success it restarts only if another launch came in meanwhile.
                          if (!result.ok()) {
                            showToast(errorMessage(result.error()), true);
                          } else if (!launched_while_watching_) {
                            return;
                          }
                          // A launch reported while this watch was ending may
                          // not have been part of it.
                          watchLaunches();
                        }));
}

void AppModel::copySSHKey(const bn::Device& device) {
  if (!core_) return;
  core_->copy_ssh_key(device.key, executor_,
                      guarded<bn::ConnectOutcome>(this, [this, name = device.name](auto result) {
                        if (result.ok()) {
                          showToast("ssh-copy-id für " + name + " gestartet", false);
                        } else {
                          showToast(errorMessage(result.error()), true);
                        }
                      }));
}

// pinging_ holds the keys whose ping is in flight, so a second ping of the same device is ignored
// until the first one ends.
void AppModel::ping(const bn::Device& device) {
  if (!core_ || pinging_.count(device.key)) return;
  pinging_.insert(device.key);
  emit pingingChanged();
  core_->ping(device.key, executor_, guarded<bn::PingResult>(this, [this, key = device.key](auto result) {
                if (result.ok()) {
                  // A new result replaces the device's earlier one. After a failure, the earlier
                  // result stays.
                  ping_results_[key] = std::move(result).value();
                  emit pingResultsChanged();
                } else {
                  showToast(errorMessage(result.error()), true);
                }
                // The key is removed after both success and failure, so the device can be pinged
                // again.
                pinging_.erase(key);
                emit pingingChanged();
              }));
}

void AppModel::probe(const bn::Device& device) {
  if (!core_) return;
  // The returned port statuses are ignored. Whatever the result, the callback pulls a fresh
  // snapshot from the core and sets it, if the core gives one.
  core_->probe_device(device.key, executor_,
                      guarded<std::vector<bn::PortStatus>>(this, [this](auto) {
                        if (auto snapshot = core_->snapshot()) setSnapshot(std::move(*snapshot));
                      }));
}

void AppModel::sendFile(const bn::Device& device, const std::string& path) {
  if (!core_) return;
  // Only the file name appears in the toasts, for example "report.pdf" from "/home/a/report.pdf".
  // The core gets the full path.
  const std::string file = utf8(QFileInfo(qs(path)).fileName());
  showToast("Sende " + file + " an " + device.name + " …", false);
  core_->send_file(device.key, path, executor_,
                   guarded<void>(this, [this, file, name = device.name](auto result) {
                     if (result.ok()) {
                       showToast(file + " an " + name + " gesendet", false);
                     } else {
                       showToast(errorMessage(result.error()), true);
                     }
                   }));
}

void AppModel::copy(const std::string& text, const std::string& label) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clipboard is cleared before the new text is set.
  clipboard->clear();
  clipboard->setText(qs(text));
  showToast(label + " kopiert", false);
}

void AppModel::openMainWindow(std::optional<std::string> select) {
  // Selecting a device also resets the sidebar to All and clears the search. Otherwise
  // filteredDevices might hide the selected device. Without a key, the window opens with its
  // current state.
  if (select) {
    setSelection(std::move(select));
    setSidebar(SidebarItem(sidebar::All{}));
    setSearch({});
  }
  if (window_router_) window_router_->openWindow("main");
}

// ---- queries

std::vector<const bn::Device*> AppModel::filteredDevices() const {
  std::vector<const bn::Device*> result;
  // The Admin sidebar and a missing snapshot both give an empty list. The pointers point into the
  // current snapshot's devices.
  if (!snapshot() || (sidebar_ && std::holds_alternative<sidebar::Admin>(*sidebar_))) return result;
  for (const bn::Device& d : snapshot()->devices) {
    if (isShown(d)) result.push_back(&d);
  }
  return result;
}

bool AppModel::isShown(const bn::Device& d) const {
  // No sidebar item counts as All. A tagged device is listed under its tags and never under its
  // user, because User also requires an empty tag list.
  const bool in_sidebar =
      !sidebar_ ||
      std::visit(Overloaded{
                     [](const sidebar::All&) { return true; },
                     [&d](const sidebar::Online&) { return d.online; },
                     [&d](const sidebar::Favorites&) { return d.meta.favorite; },
                     [&d](const sidebar::Server& s) { return d.server_id == s.server_id; },
                     [&d](const sidebar::Tag& t) {
                       return d.server_id == t.server_id &&
                              std::find(d.tags.begin(), d.tags.end(), t.tag) != d.tags.end();
                     },
                     [&d](const sidebar::User& u) {
                       return d.server_id == u.server_id && d.user == u.user && d.tags.empty();
                     },
                     [](const sidebar::Admin&) { return false; },
                 },
                 *sidebar_);
  // The search must match as well as the sidebar.
  return in_sidebar && matches(d, search_);
}

// This is a linear scan. It returns null for no key, no snapshot or an unknown key.
const bn::Device* AppModel::device(const std::optional<std::string>& key) const {
  if (!key || !snapshot()) return nullptr;
  for (const bn::Device& d : snapshot()->devices) {
    if (d.key == *key) return &d;
  }
  return nullptr;
}

int AppModel::onlineCount() const { return counts().online_peers; }

int AppModel::peerCount() const { return counts().peers; }

const SnapshotCounts& AppModel::counts() const {
  // The counts are built once from the snapshot through SnapshotDigest. They are then reused while
  // counts_ stays set. Without a snapshot, they are the counts of no devices.
  if (!counts_) {
    SnapshotDigest digest;
    if (snapshot()) {
      for (const bn::Device& d : snapshot()->devices) digest.add(d);
    }
    counts_ = digest.counts();
  }
  return *counts_;
}

const bn::ServerState* AppModel::serverState(const std::string& server_id) const {
  if (!snapshot()) return nullptr;
  for (const bn::ServerState& s : snapshot()->servers) {
    if (s.server_id == server_id) return &s;
  }
  return nullptr;
}

// The name comes from the live server state first, then from the configured profile, and finally
// falls back to the id itself.
std::string AppModel::serverName(const std::string& server_id) const {
  if (const bn::ServerState* state = serverState(server_id)) return state->name;
  for (const bn::ServerProfile& p : servers_) {
    if (p.id == server_id) return p.name;
  }
  return server_id;
}

// This is true only if some profile with this id has an API key.
bool AppModel::hasAPI(const std::string& server_id) const {
  return std::any_of(servers_.begin(), servers_.end(), [&](const bn::ServerProfile& p) {
    return p.id == server_id && p.has_api_key;
  });
}

std::vector<std::pair<std::string, int>> AppModel::tags(const std::string& server_id) const {
  const auto& groups = counts().groups;
  const auto it = groups.find(server_id);
  // It returns a copy of the cached (tag, count) pairs. An unknown server gives an empty list.
  return it == groups.end() ? std::vector<std::pair<std::string, int>>{} : it->second.tags;
}

std::vector<std::pair<std::string, int>> AppModel::users(const std::string& server_id) const {
  const auto& groups = counts().groups;
  const auto it = groups.find(server_id);
  return it == groups.end() ? std::vector<std::pair<std::string, int>>{} : it->second.users;
}

// Favourites come first, then online devices, then compareNames order. Names are converted to
// QString once, not in each comparison.
std::vector<const bn::Device*> AppModel::quickSorted(std::vector<const bn::Device*> devices) {
  std::vector<std::pair<const bn::Device*, QString>> keyed;
  keyed.reserve(devices.size());
  for (const bn::Device* d : devices) keyed.emplace_back(d, qs(d->name));
  // The sort is stable, so devices that compare equal keep their input order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first->meta.favorite != b.first->meta.favorite) return a.first->meta.favorite;
    if (a.first->online != b.first->online) return a.first->online;
    return compareNames(a.second, b.second) < 0;
  });
  // The sorted pointers are written back into the vector that was passed in.
  for (std::size_t i = 0; i < keyed.size(); ++i) devices[i] = keyed[i].first;
  return devices;
}

} // namespace tdw::app
