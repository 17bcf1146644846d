#include "support/launch_fakes.h"

#include "error.h"

namespace tdw::test {

launch::StartResult RecordingLauncher::start(const launch::Program& program) {
  started.push_back(program);
  if (results.empty()) return launch::StartResult::running();
  launch::StartResult result = results.front();
  results.pop_front();
  return result;
}

Device FakeEngine::device(std::string_view key) const {
  for (const auto& device : devices) {
    if (device.key == key) return device;
  }
  throw CoreError::not_found("Gerät " + std::string(key));
}

std::optional<ResolvedCredential> FakeEngine::resolve_credential(const Device&, ConnectKind kind) const {
  credential_requests.push_back(kind);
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
