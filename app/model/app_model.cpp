#include "model/app_model.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/disposal.h"
#include "model/error_message.h"
#include "model/helper_path.h"
#include "model/main_thread.h"
#include "model/qt_text.h"
#include "model/user_defaults.h"
#include "tidewell/core.h"

namespace tdw::app {
namespace {

AppModel* g_shared = nullptr;

constexpr double kDistantPast = -std::numeric_limits<double>::infinity();
constexpr double kProbeEverySecs = 120.0;
constexpr std::uint32_t kProbeMaxAgeSecs = 110;
constexpr std::uint32_t kMinIntervalSecs = 3;
// Snapshots of up to this many devices are taken in at once; larger ones are
// read kApplySlice devices at a time, as many slices as fit into
// kApplyTurnMs per turn of the event loop.
constexpr std::size_t kApplySyncLimit = 10000;
constexpr std::size_t kApplySlice = 512;
constexpr qint64 kApplyTurnMs = 6;

std::optional<QString> folderUnder(QStandardPaths::StandardLocation location) {
  const QString base = QStandardPaths::writableLocation(location);
  if (base.isEmpty()) return std::nullopt;
  return QDir(base).filePath(QStringLiteral("Tidewell"));
}

// A snapshot shared with the views. When its last holder lets it go, its
// device list's storage goes back to the bindings for the next snapshot
// (holders let go through disposeLater, off the main thread).
AppModel::SnapshotHandle shareSnapshot(std::optional<bn::Snapshot> snapshot) {
  return std::shared_ptr<std::optional<bn::Snapshot>>(
      new std::optional<bn::Snapshot>(std::move(snapshot)), [](std::optional<bn::Snapshot>* shared) {
        if (*shared) bn::recycleSnapshot(std::move(**shared));
        delete shared;
      });
}

// The same as comparing the two, with the fields that tell refreshes apart
// (the time, the servers' and the local client's states) before the devices.
bool sameSnapshot(const std::optional<bn::Snapshot>& a, const std::optional<bn::Snapshot>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->updated_at == b->updated_at && a->local == b->local && a->servers == b->servers &&
         a->devices == b->devices;
}

} // namespace

// A snapshot from a refresh or probe on its way in, with what has been read
// of it so far.
struct AppModel::PendingApply {
  PendingApply(SnapshotHandle from, bool watch_favorites) : snapshot(std::move(from)), digest(watch_favorites) {}
  ~PendingApply() { disposeLater(std::move(snapshot)); }

  SnapshotHandle snapshot;
  SnapshotDigest digest; // points into the snapshot
  std::size_t next = 0;  // the next device to read
};

bn::Settings fallbackSettings() {
  bn::Settings s = bn::Settings::defaults();
  s.probe_ports = {22, 80, 443, 3389, 5900};
  return s;
}

AppModel::CoreStart AppModel::startRealCore() {
  CoreStart start;
  const auto config_dir = folderUnder(QStandardPaths::GenericConfigLocation);
  const auto cache_dir = folderUnder(QStandardPaths::GenericCacheLocation);
  if (!config_dir || !cache_dir) {
    start.error = "Kein Konfigurations- oder Cache-Ordner gefunden (HOME nicht gesetzt?)";
    return start;
  }
  try {
    start.core = bn::Core::create(utf8(*config_dir), utf8(*cache_dir), ownHelper());
  } catch (const std::exception& e) {
    start.error = errorMessage(e);
  }
  return start;
}

AppModel& AppModel::shared() {
  // The program makes its model first thing (main.cpp); a window asking for
  // it earlier is a wiring fault, not a state to carry on from.
  if (g_shared == nullptr) qFatal("AppModel::shared() called before AppModel::create()");
  return *g_shared;
}

std::unique_ptr<AppModel> AppModel::create(Parts parts) {
  Q_ASSERT(g_shared == nullptr);
  return std::unique_ptr<AppModel>(new AppModel(std::move(parts)));
}

AppModel::AppModel(Parts parts)
    : core_(std::move(parts.core)),
      startup_error_(core_ ? std::nullopt : std::move(parts.startup_error)),
      clock_(parts.clock ? std::move(parts.clock) : systemClock()),
      notifier_(std::move(parts.notifier)),
      executor_(mainThreadExecutor()),
      snapshot_(shareSnapshot(std::nullopt)),
      last_api_refresh_(kDistantPast),
      last_probe_(kDistantPast),
      apply_sync_limit_(kApplySyncLimit),
      apply_slice_(kApplySlice) {
  g_shared = this;
  if (core_) {
    settings_ = core_->settings();
    servers_ = core_->servers();
  } else {
    settings_ = fallbackSettings();
  }
  loop_timer_.setSingleShot(true);
  QObject::connect(&loop_timer_, &QTimer::timeout, this, [this] {
    tick([this] { scheduleNextTick(); });
  });
  toast_timer_.setSingleShot(true);
  QObject::connect(&toast_timer_, &QTimer::timeout, this, [this] { setToast(std::nullopt); });
  apply_timer_.setInterval(0);
  QObject::connect(&apply_timer_, &QTimer::timeout, this, &AppModel::applySlices);
}

void AppModel::takeCore(CoreStart started) {
  if (!coreStarting()) return;
  if (started.core) {
    core_ = std::move(started.core);
  } else {
    startup_error_ = started.error.value_or("Interner Fehler: Kern nicht erstellt");
  }
  if (core_) {
    setSettings(core_->settings());
    setServers(core_->servers());
  }
  emit coreChanged();
  // The loop's first refresh runs before the waiters, so that one waiting
  // for a snapshot waits for that refresh instead of starting its own.
  if (start_asked_) start();
  std::vector<std::function<void()>> waiters;
  waiters.swap(core_waiters_);
  for (auto& waiter : waiters) waiter();
}

void AppModel::whenCore(std::function<void()> done) {
  if (coreStarting()) {
    core_waiters_.push_back(std::move(done));
  } else {
    done();
  }
}

AppModel::~AppModel() {
  if (g_shared == this) g_shared = nullptr;
}

void AppModel::setApplySlicingForTest(std::size_t sync_limit, std::size_t slice, bool one_slice_per_turn) {
  apply_sync_limit_ = sync_limit;
  apply_slice_ = std::max<std::size_t>(slice, 1);
  apply_one_slice_per_turn_ = one_slice_per_turn;
}

// ---- setters: notify only on a real change

void AppModel::setSnapshot(std::optional<bn::Snapshot> snapshot) {
  store(shareSnapshot(std::move(snapshot)), std::nullopt);
}

void AppModel::store(SnapshotHandle snapshot, std::optional<SnapshotCounts> counts) {
  // Freeing the devices of a large tailnet takes longer than a turn of the
  // event loop should: snapshots let go of are disposed of elsewhere.
  if (sameSnapshot(*snapshot_, *snapshot)) {
    disposeLater(std::move(snapshot));
    return;
  }
  SnapshotHandle replaced = std::exchange(snapshot_, std::move(snapshot));
  counts_ = std::move(counts);
  emit snapshotChanged();
  disposeLater(std::move(replaced));
}

void AppModel::setServers(std::vector<bn::ServerProfile> servers) {
  if (servers_ == servers) return;
  servers_ = std::move(servers);
  emit serversChanged();
}

void AppModel::setSettings(bn::Settings settings) {
  if (settings_ == settings) return;
  settings_ = std::move(settings);
  emit settingsChanged();
}

void AppModel::setSidebar(std::optional<SidebarItem> item) {
  if (sidebar_ == item) return;
  sidebar_ = std::move(item);
  emit sidebarChanged();
}

void AppModel::setSelection(std::optional<std::string> key) {
  if (selection_ == key) return;
  selection_ = std::move(key);
  emit selectionChanged();
}

void AppModel::setSearch(std::string text) {
  if (search_ == text) return;
  search_ = std::move(text);
  emit searchChanged();
}

void AppModel::setShowInspector(bool show) {
  if (show_inspector_ == show) return;
  show_inspector_ = show;
  emit showInspectorChanged();
}


void AppModel::setIsRefreshing(bool value) {
  if (is_refreshing_ == value) return;
  is_refreshing_ = value;
  emit isRefreshingChanged();
}

void AppModel::setLastError(std::optional<std::string> text) {
  if (last_error_ == text) return;
  last_error_ = std::move(text);
  emit lastErrorChanged();
}

void AppModel::setToast(std::optional<Toast> toast) {
  if (toast_ == toast) return;
  toast_ = std::move(toast);
  emit toastChanged();
}

// ---- the refresh loop

void AppModel::start() {
  start_asked_ = true;
  if (loop_started_ || !core_) return;
  loop_started_ = true;
  tick([this] { scheduleNextTick(); });
}

void AppModel::scheduleNextTick() {
  const std::uint32_t secs = std::max(settings_.refresh_interval_secs, kMinIntervalSecs);
  loop_timer_.start(std::chrono::seconds(secs));
}

void AppModel::tick(std::function<void()> done) {
  const double api_age = clock_->now() - last_api_refresh_;
  const double api_every =
      std::max(3.0 * static_cast<double>(settings_.refresh_interval_secs), 30.0);
  refresh(api_age > api_every, [this, done = std::move(done)]() mutable {
    const double now = clock_->now();
    if (now - last_probe_ <= kProbeEverySecs) {
      done();
      return;
    }
    last_probe_ = now;
    probeOnline(kProbeMaxAgeSecs, std::move(done));
  });
}

void AppModel::probeOnline(std::uint32_t max_age_secs, std::function<void()> done) {
  if (!core_) {
    if (done) done();
    return;
  }
  core_->probe_online(max_age_secs, executor_,
                      guarded<bn::Snapshot>(this, [this, done = std::move(done)](auto result) {
                        if (result.ok()) apply(std::move(result).value());
                        if (done) done();
                      }));
}

void AppModel::refresh(bool include_api, std::function<void()> done) {
  if (!core_ || is_refreshing_) {
    if (done) done();
    return;
  }
  setIsRefreshing(true);
  core_->refresh(include_api, executor_,
                 guarded<bn::Snapshot>(this, [this, include_api, done = std::move(done)](auto result) {
                   if (result.ok()) {
                     if (include_api) last_api_refresh_ = clock_->now();
                     apply(std::move(result).value());
                     setLastError(std::nullopt);
                     auto servers = core_->servers();
                     if (servers.size() != servers_.size()) setServers(std::move(servers));
                   } else {
                     setLastError(errorMessage(result.error()));
                   }
                   setIsRefreshing(false);
                   if (done) done();
                   refreshEnded();
                 }));
}

void AppModel::refreshEnded() {
  std::vector<std::function<void()>> waiters;
  waiters.swap(refresh_waiters_);
  for (auto& waiter : waiters) waiter();
  // A waiter may have started a refresh: the request then waits for that one.
  if (waiting_request_ && !is_refreshing_) {
    RefreshRequest next = std::move(*waiting_request_);
    waiting_request_.reset();
    run(std::move(next));
  }
}

void AppModel::request(RefreshRequest request) {
  if (!is_refreshing_) {
    run(std::move(request));
    return;
  }
  if (!waiting_request_) {
    waiting_request_ = std::move(request);
    return;
  }
  waiting_request_->include_api = waiting_request_->include_api || request.include_api;
  waiting_request_->probe = waiting_request_->probe || request.probe;
  for (auto& done : request.done) waiting_request_->done.push_back(std::move(done));
}

void AppModel::run(RefreshRequest request) {
  auto finish = [done = std::move(request.done)] {
    for (const auto& d : done) {
      if (d) d();
    }
  };
  if (!request.probe) {
    refresh(request.include_api, std::move(finish));
    return;
  }
  refresh(request.include_api, [this, finish = std::move(finish)]() mutable {
    last_probe_ = clock_->now();
    probeOnline(0, std::move(finish));
  });
}

void AppModel::refreshAll() { request(RefreshRequest{true, true, {}}); }

void AppModel::reloadServers() { request(RefreshRequest{true, false, {}}); }

void AppModel::whenSnapshot(std::function<void()> done) {
  if (coreStarting()) {
    whenCore([this, done = std::move(done)]() mutable { whenSnapshot(std::move(done)); });
  } else if (snapshot() || !core_) {
    done();
  } else if (pending_apply_) {
    shown_waiters_.push_back(std::move(done));
  } else {
    // A large tailnet's snapshot is still being read when its refresh ends:
    // `done` waits until it is shown.
    auto shown = [this, done = std::move(done)]() mutable { whenShown(std::move(done)); };
    if (is_refreshing_) {
      refresh_waiters_.push_back(std::move(shown));
    } else {
      refresh(false, std::move(shown));
    }
  }
}

void AppModel::whenShown(std::function<void()> done) {
  if (pending_apply_) {
    shown_waiters_.push_back(std::move(done));
  } else {
    done();
  }
}

void AppModel::apply(bn::Snapshot snapshot) {
  // A snapshot still being read is overtaken: the newer one is compared
  // with the last one shown, so no online change goes unnoticed.
  pending_apply_.reset();
  apply_timer_.stop();
  auto pending = std::make_unique<PendingApply>(shareSnapshot(std::move(snapshot)),
                                                defaults::boolValue(defaults::kNotifyFavorites));
  const std::vector<bn::Device>& devices = (*pending->snapshot)->devices;
  if (devices.size() <= apply_sync_limit_) {
    for (const bn::Device& d : devices) pending->digest.add(d);
    commitApply(std::move(pending));
    return;
  }
  pending_apply_ = std::move(pending);
  apply_timer_.start();
}

void AppModel::applySlices() {
  if (!pending_apply_) {
    apply_timer_.stop();
    return;
  }
  PendingApply& p = *pending_apply_;
  const std::vector<bn::Device>& devices = (*p.snapshot)->devices;
  if (p.next == devices.size()) {
    // Read in the turns before: this turn shows it.
    apply_timer_.stop();
    commitApply(std::move(pending_apply_));
    return;
  }
  QElapsedTimer turn;
  turn.start();
  do {
    const std::size_t end = p.next + std::min(devices.size() - p.next, apply_slice_);
    for (std::size_t i = p.next; i < end; ++i) p.digest.add(devices[i]);
    p.next = end;
  } while (p.next < devices.size() && !apply_one_slice_per_turn_ && turn.elapsed() < kApplyTurnMs);
}

void AppModel::commitApply(std::unique_ptr<PendingApply> pending) {
  // Each watched device is compared with the online state it had in the
  // last applied snapshot, so a snapshot stored in between (a probe, a saved
  // device) cannot hide a change. A key listed twice there counts with its
  // first device's state.
  const std::vector<const bn::Device*>& watched = pending->digest.watched();
  std::vector<std::string_view> keys;
  keys.reserve(watched.size());
  for (const bn::Device* d : watched) keys.push_back(d->key);
  const std::vector<std::optional<bool>> before = previous_online_.find(keys);
  for (std::size_t i = 0; i < watched.size(); ++i) {
    const bn::Device& d = *watched[i];
    if (!before[i] || *before[i] == d.online) continue;
    if (notifier_) {
      notifier_->post("status-" + d.key, d.name, d.online ? "ist jetzt online" : "ist offline gegangen");
    }
  }
  previous_online_ = pending->digest.takeStates();
  SnapshotCounts counts = pending->digest.counts();
  store(std::move(pending->snapshot), std::move(counts));
  if (selection_ && !device(selection_)) setSelection(std::nullopt);
  std::vector<std::function<void()>> waiters;
  waiters.swap(shown_waiters_);
  for (auto& waiter : waiters) waiter();
}

void AppModel::showToast(const std::string& message, bool error) {
  setToast(Toast{QUuid::createUuid(), message, error});
  toast_timer_.start(error ? 5000 : 2500);
}

} // namespace tdw::app
