#pragma once

// What the launcher needs of the engine. The engine state implements this
// narrow view; tests use a fake.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models.h"

namespace tdw::askpass {
class Askpass;
}

namespace tdw::launch {

class Launcher;
class LaunchWatch;

class EngineView {
 public:
  virtual ~EngineView() = default;

  // A copy of the device with exactly this key from the last snapshot, taken
  // under the snapshot's read lock. Throws NotFound "Gerät {key}" when there
  // is no snapshot yet or no such device.
  virtual Device device(std::string_view key) const = 0;

  // A copy of the current settings, taken under the configuration's read lock.
  virtual Settings settings() const = 0;

  // The default SSH user of the live configuration (not of a copy), read
  // under the configuration's read lock.
  virtual std::string ssh_default_user() const = 0;

  // The credential stored for the device and kind (device, then each tag,
  // then user, then server scope); none when nothing is stored. Never throws.
  virtual std::optional<ResolvedCredential> resolve_credential(const Device& device, ConnectKind kind) const = 0;

  // The companion helper that SSH runs as its askpass program, when it exists.
  virtual std::optional<std::filesystem::path> helper_path() const = 0;

  // The cache directory; SSH launch scripts go to its folder "launch".
  virtual std::filesystem::path cache_dir() const = 0;

  // The engine's password broker.
  virtual askpass::Askpass& askpass() = 0;

  // In demo mode the demo connector's outcome for the device, kind and
  // settings copy (it starts nothing); outside demo mode none.
  virtual std::optional<ConnectOutcome> demo_connect(const Device& device, ConnectKind kind,
                                                     const Settings& settings) const = 0;

  // How outside programs are started.
  virtual Launcher& launcher() = 0;

  // Where URL openers still running after their start are watched.
  virtual LaunchWatch& launch_watch() = 0;
};

} // namespace tdw::launch
