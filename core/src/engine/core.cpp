// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/core.h"

#include <filesystem>
#include <system_error>

#include "demo/folder.h"
#include "demo/hooks.h"
#include "demo/server.h"
#include "demo/switch.h"
#include "engine/blocking.h"
#include "engine/refresh.h"
#include "engine/viewer_findings.h"
#include "error.h"
#include "headscale/client.h"
#include "keychain/memory.h"
#include "keychain/secret_service.h"
#include "launch/connect.h"
#include "launch/ssh_agent.h"
#include "launch/ssh_launch.h"
#include "launch/system_launcher.h"
#include "runtime.h"
#include "utf8.h"
#include "version.h"

namespace tdw {
namespace {

namespace fs = std::filesystem;

AppConfig demo_app_config() {
  const demo::DemoConfig demo = demo::config();
  AppConfig config;
  config.version = demo.version;
  config.onboarded = demo.onboarded;
  config.servers = demo.servers;
  config.settings = demo.settings;
  return config;
}

std::optional<fs::path> existing_helper(const std::optional<std::string>& helper_path) {
  if (!helper_path) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(*helper_path, ec) || ec) return std::nullopt;
  return fs::path(*helper_path);
}

// The launcher runs to its end synchronously: it reads the keychain and
// judges a started program within its start window, so it runs on the
// blocking pool while the task waits without holding a worker. ssh-copy-id
// installs the keys the user's SSH agent lists first; the agent is asked
// here, where waiting for its answer holds no thread.
CoreService::Task<ConnectOutcome> connect_task(InnerPtr inner, std::string key, ConnectKind kind,
                                               std::optional<ConnectOptions> options, bool copy_key) {
  bool agent_has_key = false;
  if (copy_key && !inner->demo()) agent_has_key = co_await launch::user_agent_lists_key();
  Inner* const state = inner.get();
  auto launch = [state, key = std::move(key), kind, options = std::move(options), copy_key, agent_has_key] {
    return launch::connect(*state, key, kind, options, copy_key, agent_has_key);
  };
  co_return co_await engine::run_blocking(std::move(launch));
}

// The task keeps the engine state, and with it the watch, alive while it waits.
CoreService::Task<void> watch_task(InnerPtr inner) { co_await inner->launch_watch().next_failure(); }

} // namespace

std::shared_ptr<Core> Core::create(std::string config_dir, std::string cache_dir,
                                   std::optional<std::string> helper_path, Seams seams) {
  Inner::Init init;
  if (demo::enabled()) {
    init.demo_url = demo::Demo::start(rt());
    init.config_dir = demo::prepare_folder();
    init.config = demo_app_config();
    if (!seams.secret_store) seams.secret_store = std::make_unique<keychain::MemoryStore>();
  } else {
    std::error_code ec;
    fs::create_directories(config_dir, ec);
    if (ec) throw CoreError::from_io_error(ec);
    init.config = AppConfig::load(config_dir);
    init.config_dir = std::move(config_dir);
  }
  init.cache_dir = std::move(cache_dir);
  init.helper_path = existing_helper(helper_path);
  init.http = seams.http ? std::move(seams.http) : headscale::http_client();
  init.secret_store = seams.secret_store ? std::move(seams.secret_store)
                                         : std::make_unique<keychain::SecretServiceStore>();
  init.launcher = seams.launcher ? std::move(seams.launcher) : std::make_unique<launch::SystemLauncher>();

  auto inner = std::make_shared<Inner>(std::move(init));
  inner->vnc_findings.load();
  rt();
  // A broker that cannot start keeps its reason: an SSH connect with a
  // stored password then opens the terminal without it, where SSH asks for
  // the password itself, and its message names the reason.
  inner->askpass().start(inner->config_dir());
  auto core = std::make_shared<Core>(inner);
  if (!inner->demo()) core->viewer_reports_ = engine::listen_to_viewers(inner);
  return core;
}

Core::~Core() { inner_->askpass().stop(); }

Settings Core::settings() { return inner_->settings(); }

void Core::save_settings(const Settings& settings) {
  inner_->config.write([&](AppConfig& c) { c.settings = settings; });
  inner_->save();
}

SharedSnapshot Core::snapshot() { return inner_->snapshot.get(); }

std::string Core::version() { return std::string(kVersion); }

CoreService::Task<ConnectOutcome> Core::connect(std::string device_key, ConnectKind kind,
                                                std::optional<ConnectOptions> options) {
  return connect_task(inner_, std::move(device_key), kind, std::move(options), false);
}

CoreService::Task<ConnectOutcome> Core::copy_ssh_key(std::string device_key) {
  return connect_task(inner_, std::move(device_key), ConnectKind::Ssh, std::nullopt, true);
}

CoreService::Task<void> Core::watch_launches() { return watch_task(inner_); }

std::string Core::without_controls(const std::string& text) { return util::without_controls(text); }

std::string Core::ssh_command(const std::string& device_key) {
  return launch::ssh_command(*inner_, device_key);
}

CoreService::Task<SharedSnapshot> Core::refresh(bool include_api) { return tdw::refresh(inner_, include_api); }

std::shared_ptr<CoreService> make_core(std::string config_dir, std::string cache_dir,
                                       std::optional<std::string> helper_path) {
  return Core::create(std::move(config_dir), std::move(cache_dir), std::move(helper_path));
}

} // namespace tdw
