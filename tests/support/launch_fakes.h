#pragma once

// Test doubles for the launcher's seams: a launcher that records the programs
// it is asked to start, and an engine view over plain fields.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "askpass/askpass.h"
#include "launch/engine_view.h"
#include "launch/launch_watch.h"
#include "launch/launcher.h"
#include "models.h"

namespace tdw::test {

class RecordingLauncher final : public launch::Launcher {
 public:
  // Records the query and answers with the next queued output; none (the
  // desktop cannot be asked) when none is queued.
  std::optional<std::string> output_of(const launch::Program& program) override;

  std::vector<launch::Program> started;
  std::deque<launch::StartResult> results;
  std::vector<launch::Program> queried;
  std::deque<std::optional<std::string>> outputs;
  // The late-end receivers of the programs answered "still running", for
  // the test to call.
  std::vector<launch::LateEnd> late_ends;

 private:
  // Records the program and answers with the next queued result, or with
  // "still running" when none is queued.
  launch::StartResult start_program(const launch::Program& program, launch::LateEnd on_late_end) override;
};

class FakeEngine final : public launch::EngineView {
 public:
  Device device(std::string_view key) const override;
  Settings settings() const override { return settings_; }
  std::string ssh_default_user() const override { return settings_.ssh_default_user; }
  std::optional<ResolvedCredential> resolve_credential(const Device& device, ConnectKind kind) const override;
  std::optional<std::filesystem::path> helper_path() const override { return helper; }
  std::filesystem::path cache_dir() const override { return cache; }
  askpass::Askpass& askpass() override { return broker; }
  std::optional<ConnectOutcome> demo_connect(const Device& device, ConnectKind kind,
                                             const Settings& settings) const override;
  launch::Launcher& launcher() override { return real_launcher ? *real_launcher : recorder; }
  launch::LaunchWatch& launch_watch() override { return watch; }

  std::vector<Device> devices;
  Settings settings_;
  // The credential resolve_credential returns for `credential_kind`.
  std::optional<ResolvedCredential> credential;
  ConnectKind credential_kind = ConnectKind::Ssh;
  std::optional<std::filesystem::path> helper;
  std::filesystem::path cache;
  askpass::Askpass broker;
  // Set: demo mode, answered with this outcome.
  std::optional<ConnectOutcome> demo;
  RecordingLauncher recorder;
  // Set: programs are started for real through this launcher.
  launch::Launcher* real_launcher = nullptr;
  launch::LaunchWatch watch;
  mutable std::vector<ConnectKind> credential_requests;
};

// A credential as resolve_credential hands it out, found under device scope.
ResolvedCredential device_credential(std::string username, std::string password);

} // namespace tdw::test
