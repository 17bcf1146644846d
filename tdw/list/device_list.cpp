#include "device_list.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>

#include "device_table.h"
#include "tidewell/core.h"
#include "tidewell/snapshot.h"

namespace tdw::helper {
namespace {

namespace bn = tdw::bindings;
namespace fs = std::filesystem;

// The application's folder under an XDG base folder: $VARIABLE when it
// holds an absolute path, else $HOME joined with `fallback`.
std::optional<fs::path> appFolder(const char* variable, const char* fallback) {
  const char* base = std::getenv(variable);
  if (base != nullptr && base[0] == '/') return fs::path(base) / "Tidewell";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return fs::path(home) / fallback / "Tidewell";
}

// One line for the local client and for each server whose devices the
// refresh could not read.
std::vector<std::string> unreadSources(const bn::Snapshot& snapshot, const PlainText& plain) {
  std::vector<std::string> lines;
  if (snapshot.local.error) {
    lines.push_back("Die Geräte des lokalen Tailscale-Clients konnten nicht gelesen werden: " +
                    plain(*snapshot.local.error));
  }
  for (const bn::ServerState& server : snapshot.servers) {
    if (!server.api_configured || server.api_ok) continue;
    lines.push_back("Die Geräte des Servers „" + plain(server.name) +
                    "“ konnten nicht gelesen werden: " + plain(server.api_error.value_or("Unbekannter Fehler")));
  }
  return lines;
}

std::string message(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

} // namespace

DeviceList refreshedDeviceList() {
  const auto config_dir = appFolder("XDG_CONFIG_HOME", ".config");
  const auto cache_dir = appFolder("XDG_CACHE_HOME", ".cache");
  if (!config_dir || !cache_dir) {
    return {std::nullopt, {"Kein Konfigurations- oder Cache-Ordner gefunden (HOME nicht gesetzt?)"}};
  }

  std::unique_ptr<bn::Core> core;
  try {
    // A refresh connects nothing, so the core needs no password helper.
    core = bn::Core::create(config_dir->string(), cache_dir->string(), std::nullopt);
  } catch (...) {
    return {std::nullopt, {message(std::current_exception())}};
  }

  // The outcome arrives on a thread of the bindings; this thread only waits.
  std::promise<bn::Result<bn::Snapshot>> outcome;
  auto arrived = outcome.get_future();
  core->refresh(
      true, [](bn::Job job) { job(); },
      [&outcome](bn::Result<bn::Snapshot> result) { outcome.set_value(std::move(result)); });
  const bn::Result<bn::Snapshot> result = arrived.get();
  if (!result.ok()) return {std::nullopt, {message(result.error())}};
  const PlainText plain = [&core](const std::string& text) { return core->without_controls(text); };
  return {deviceTable(result.value(), plain), unreadSources(result.value(), plain)};
}

} // namespace tdw::helper
