#pragma once

// The one object every window reads: it owns the core for the life of the
// process, holds the last snapshot, the server profiles and the settings,
// keeps the view state several windows share, refreshes on a timer, turns
// online changes of chosen devices into notifications and shows toasts.
// Lives on the main thread; every member has its own change signal, emitted
// only when the value really changed.

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/clock.h"
#include "model/notifier.h"
#include "model/online_states.h"
#include "model/snapshot_digest.h"
#include "model/view_state.h"
#include "model/window_router.h"
#include "tidewell/core_api.h"
#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class AppModel final : public QObject {
  Q_OBJECT

 public:
  // What the model is made of. Without `core`, `startup_error` says why;
  // without either, the core is still being made and arrives through
  // `takeCore`.
  struct Parts {
    std::unique_ptr<bn::CoreApi> core;
    std::optional<std::string> startup_error;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Notifier> notifier;
  };

  // The core for the user's configuration and cache folders, or the reason
  // it could not be made. Needs no application object and may run on any
  // thread, so that the program can make it while Qt starts up.
  struct CoreStart {
    std::unique_ptr<bn::CoreApi> core;
    std::optional<std::string> error;
  };
  static CoreStart startRealCore();

  // The process's model: the one made by `create` (the program makes it at
  // start, before any window).
  static AppModel& shared();
  // Creates the process's model from the given parts; it becomes `shared()`
  // until it is destroyed. There can be only one at a time.
  static std::unique_ptr<AppModel> create(Parts parts);

  ~AppModel() override;

  // ---- constants fixed once the core has started (at creation, or when it
  // arrives through `takeCore`). Windows do not call the core themselves:
  // they use the model's operations and the groups beside it (device
  // metadata, credentials, servers, settings, administration).
  bn::CoreApi* core() const { return core_.get(); }
  const std::optional<std::string>& startupError() const { return startup_error_; }
  // The core is still being made: no core and no start-up error yet.
  bool coreStarting() const { return !core_ && !startup_error_; }
  // The core made while the model already existed, or why it could not be
  // made. Takes over its settings and server profiles, and starts the refresh
  // loop when `start` was called before. Only while `coreStarting()`.
  void takeCore(CoreStart started);
  // Runs `done` now, or once the core has arrived (or failed to start).
  void whenCore(std::function<void()> done);

  // ---- observed state
  const std::optional<bn::Snapshot>& snapshot() const { return *snapshot_; }
  // The same snapshot, shared: for a view that keeps pointers into it while
  // it works over several turns of the event loop. A snapshot that the
  // model has replaced lives on until its last holder lets it go.
  using SnapshotHandle = std::shared_ptr<const std::optional<bn::Snapshot>>;
  const SnapshotHandle& snapshotHandle() const { return snapshot_; }
  const std::vector<bn::ServerProfile>& servers() const { return servers_; }
  const bn::Settings& settings() const { return settings_; }
  bool isRefreshing() const { return is_refreshing_; }
  const std::optional<std::string>& lastError() const { return last_error_; }
  const std::optional<Toast>& toast() const { return toast_; }
  const std::optional<SidebarItem>& sidebar() const { return sidebar_; }
  const std::optional<std::string>& selection() const { return selection_; }
  const std::string& search() const { return search_; }
  bool showInspector() const { return show_inspector_; }
  const std::map<std::string, bn::PingResult>& pingResults() const { return ping_results_; }
  const std::set<std::string>& pinging() const { return pinging_; }

  // How windows open other windows; none until the application sets it.
  WindowRouter* windowRouter() const { return window_router_; }

  // Plain stores, for the operations that changed core state (a saved
  // device, new settings or profiles): no notifications, no selection check.
  void setSnapshot(std::optional<bn::Snapshot> snapshot);
  void setServers(std::vector<bn::ServerProfile> servers);
  void setSettings(bn::Settings settings);
  void setSidebar(std::optional<SidebarItem> item);
  void setSelection(std::optional<std::string> key);
  void setSearch(std::string text);
  void setShowInspector(bool show);
  // The router must outlive the model or be unset (nullptr) before it goes.
  void setWindowRouter(WindowRouter* router) { window_router_ = router; }

  // ---- the refresh loop
  // Starts the loop once (only with a core); the first tick runs at once, or
  // when the core arrives.
  void start();
  // One refresh through the core; nothing while one runs or without a core.
  // `done` runs when it has finished or was skipped.
  void refresh(bool include_api, std::function<void()> done = {});
  // Refresh with the API, then probe every online device. Asked for by the
  // user: when a refresh runs, it waits for that one to end (see below).
  void refreshAll();
  // Refresh with the API, also asked for by the user (server changes).
  void reloadServers();
  // `done` runs once the model has a snapshot to act on: at once when it
  // has one; when a refresh runs, after that refresh has ended; else after
  // one refresh without the API (while the core is starting, after it has
  // arrived). A snapshot that is still being read runs `done` once it is
  // shown. A failed refresh leaves no snapshot and `done` runs all the same.
  void whenSnapshot(std::function<void()> done);
  void showToast(const std::string& message, bool error);

  // ---- user operations (all return at once; nothing without a core)
  void connect(const bn::Device& device, std::optional<bn::ConnectKind> kind = std::nullopt,
               std::optional<bn::ConnectOptions> options = std::nullopt);
  void copySSHKey(const bn::Device& device);
  void ping(const bn::Device& device);
  void probe(const bn::Device& device);
  // Sends the file at `path` (a local file-system path) to the device.
  void sendFile(const bn::Device& device, const std::string& path);
  // Puts the text on the clipboard and shows "{label} kopiert".
  void copy(const std::string& text, const std::string& label);
  // Selects the device (when given) and opens the main window.
  void openMainWindow(std::optional<std::string> select);

  // ---- queries. Device pointers point into `snapshot()` and stay valid
  // until the snapshot changes.
  std::vector<const bn::Device*> filteredDevices() const;
  // Whether the device is in the sidebar's choice and matches the search:
  // filteredDevices() lists the devices for which this holds.
  bool isShown(const bn::Device& device) const;
  const bn::Device* device(const std::optional<std::string>& key) const;
  int onlineCount() const;
  int peerCount() const;
  // The counts of the snapshot's devices, counted once per snapshot.
  const SnapshotCounts& counts() const;
  const bn::ServerState* serverState(const std::string& server_id) const;
  std::string serverName(const std::string& server_id) const;
  bool hasAPI(const std::string& server_id) const;
  std::vector<std::pair<std::string, int>> tags(const std::string& server_id) const;
  std::vector<std::pair<std::string, int>> users(const std::string& server_id) const;
  // Favourites first, then online devices, then by name (German, numeric,
  // case-insensitive); stable.
  static std::vector<const bn::Device*> quickSorted(std::vector<const bn::Device*> devices);

  Notifier& notifier() { return *notifier_; }
  bn::Executor executor() const { return executor_; }

  // Whether a snapshot from a refresh or probe is still being read before
  // it is shown.
  bool applying() const { return pending_apply_ != nullptr; }

  // ---- for tests
  QTimer& loopTimerForTest() { return loop_timer_; }
  // Snapshots of more than `sync_limit` devices are read over several turns,
  // `slice` devices at a time; with `one_slice_per_turn` a turn reads one
  // slice instead of slices for a few milliseconds.
  void setApplySlicingForTest(std::size_t sync_limit, std::size_t slice, bool one_slice_per_turn);
  QTimer& toastTimerForTest() { return toast_timer_; }

 signals:
  void snapshotChanged();
  void serversChanged();
  void settingsChanged();
  void isRefreshingChanged();
  void lastErrorChanged();
  void toastChanged();
  void sidebarChanged();
  void selectionChanged();
  void searchChanged();
  void showInspectorChanged();
  void pingResultsChanged();
  void pingingChanged();
  // `core()` and `startupError()` took their values after creation.
  void coreChanged();

 private:
  explicit AppModel(Parts parts);

  // A refresh the user asked for (optionally followed by a probe of every
  // online device). While a refresh runs, one request waits and starts when
  // that refresh ends; a later request joins the waiting one, which then
  // includes the API and the probe when either asked for them.
  struct RefreshRequest {
    bool include_api = false;
    bool probe = false;
    std::vector<std::function<void()>> done;
  };
  void request(RefreshRequest request);
  void run(RefreshRequest request);
  // The running refresh has ended: its waiters, then the waiting request.
  void refreshEnded();

  void tick(std::function<void()> done);
  void scheduleNextTick();
  void probeOnline(std::uint32_t max_age_secs, std::function<void()> done);
  // Takes in a snapshot from a refresh or probe: notifications for the
  // online changes of watched devices, the snapshot stored, the selection
  // checked. A large tailnet's snapshot is read a slice at a time first.
  void apply(bn::Snapshot snapshot);
  struct PendingApply;
  void applySlices();
  void commitApply(std::unique_ptr<PendingApply> pending);
  // Runs `done` now, or once the snapshot being read is shown.
  void whenShown(std::function<void()> done);
  // Stores the snapshot (with its counts, when they are known already).
  void store(SnapshotHandle snapshot, std::optional<SnapshotCounts> counts);
  void setIsRefreshing(bool value);
  void setLastError(std::optional<std::string> text);
  void setToast(std::optional<Toast> toast);
  // Waits (once at a time) for the failures of URL openers that a connect
  // reported as opened but that were still running then; each failure is
  // shown as an error toast when it comes. Called after each launch.
  void watchLaunches();

  std::unique_ptr<bn::CoreApi> core_;
  std::optional<std::string> startup_error_;
  const std::shared_ptr<Clock> clock_;
  const std::shared_ptr<Notifier> notifier_;
  const bn::Executor executor_;

  SnapshotHandle snapshot_;
  mutable std::optional<SnapshotCounts> counts_; // of snapshot_, once counted
  std::vector<bn::ServerProfile> servers_;
  bn::Settings settings_;
  bool is_refreshing_ = false;
  std::optional<std::string> last_error_;
  std::optional<Toast> toast_;
  std::optional<SidebarItem> sidebar_ = SidebarItem(sidebar::All{});
  std::optional<std::string> selection_;
  std::string search_;
  bool show_inspector_ = true;
  std::map<std::string, bn::PingResult> ping_results_;
  std::set<std::string> pinging_;
  WindowRouter* window_router_ = nullptr;

  bool watching_launches_ = false;
  bool launched_while_watching_ = false;
  bool loop_started_ = false;
  bool start_asked_ = false;
  std::vector<std::function<void()>> core_waiters_;
  std::optional<RefreshRequest> waiting_request_;
  std::vector<std::function<void()>> refresh_waiters_;
  QTimer loop_timer_;
  QTimer toast_timer_;
  double last_api_refresh_;
  double last_probe_;
  OnlineStates previous_online_;
  std::unique_ptr<PendingApply> pending_apply_;
  std::vector<std::function<void()>> shown_waiters_;
  QTimer apply_timer_;
  std::size_t apply_sync_limit_;
  std::size_t apply_slice_;
  bool apply_one_slice_per_turn_ = false;
};

// The settings used when the core cannot be created: the core's defaults,
// probing only SSH, HTTP, HTTPS, RDP and VNC.
bn::Settings fallbackSettings();

} // namespace tdw::app
