/*
 * Implements the test doubles. RecordingLauncher logs each program and answers from queues the
 * test fills, giving "running" or no output when a queue is empty. FakeEngine answers from its
 * public fields and logs each credential kind it is asked for.
 */
#include "support/launch_fakes.h"

#include "error.h"

namespace tdw::test {

launch::StartResult RecordingLauncher::start_program(const launch::Program& program, launch::LateEnd on_late_end) {
  started.push_back(program);
  launch::StartResult result = launch::StartResult::running();
  if (!results.empty()) {
    result = results.front();
    results.pop_front();
  }
  // A late-end receiver is kept only for results still running; otherwise it is dropped.
  if (result.status == launch::StartResult::Status::Running && on_late_end) late_ends.push_back(std::move(on_late_end));
  return result;
}

std::optional<std::string> RecordingLauncher::output_of(const launch::Program& program) {
  queried.push_back(program);
  if (outputs.empty()) return std::nullopt;
  auto output = outputs.front();
  outputs.pop_front();
  return output;
}

Device FakeEngine::device(std::string_view key) const {
  for (const auto& device : devices) {
    if (device.key == key) return device;
  }
  // An unknown key throws a not-found CoreError.
  throw CoreError::not_found("Gerät " + std::string(key));
}

std::optional<ResolvedCredential> FakeEngine::resolve_credential(const Device&, ConnectKind kind) const {
  credential_requests.push_back(kind);
  // Only the configured kind gets the credential; every request is logged, including those that
  // get none.
  if (kind == credential_kind) return credential;
  return std::nullopt;
}

std::optional<ConnectOutcome> FakeEngine::demo_connect(const Device&, ConnectKind, const Settings&) const {
  return demo;
}

ResolvedCredential device_credential(std::string username, std::string password) {
  return ResolvedCredential{Credential{std::move(username), std::move(password)}, scope::Device{"s/1"}, "Gerät"};
}

} // namespace tdw::test
