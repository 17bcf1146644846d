/*
 * Each function takes the core from the model. Without a core it gives nothing, false or an empty
 * list. Reads, writes and removals call the core directly and catch std::exception. resolve
 * instead asks the core and gets its answer later through the model's executor.
 */
#include "model/credential_ops.h"

#include <exception>
#include <utility>

#include "model/app_model.h"
#include "model/error_message.h"
#include "model/main_thread.h"

namespace tdw::app::credential_ops {

std::optional<Stored> read(AppModel& model, const bn::CredentialScope& scope, bn::ConnectKind kind) {
  bn::CoreApi* core = model.core();
  if (!core) return std::nullopt;
  Stored stored;
  try {
    stored.credential = core->credential(scope, kind);
  } catch (const std::exception& e) {
    // A read failure is kept in read_error rather than shown, and the credential stays empty.
    stored.read_error = errorMessage(e);
  }
  return stored;
}

bool resolve(AppModel& model, const std::string& device_key, bn::ConnectKind kind, QObject* guard,
             std::function<void(std::optional<bn::ResolvedCredential>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  core->resolve_credential(device_key, kind, model.executor(),
                           guarded<std::optional<bn::ResolvedCredential>>(
                               guard, [then = std::move(then)](auto result) {
                                 // A failed resolve reaches `then` as nullopt, the same as no
                                 // credential.
                                 then(result.ok() ? std::move(result).value() : std::nullopt);
                               }));
  return true;
}

std::vector<bn::CredentialEntry> entries(AppModel& model) {
  bn::CoreApi* core = model.core();
  return core ? core->credential_entries() : std::vector<bn::CredentialEntry>{};
}

bool store(AppModel& model, const bn::CredentialScope& scope, bn::ConnectKind kind, const bn::Credential& credential) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  try {
    core->set_credential(scope, kind, credential);
  } catch (const std::exception& e) {
    // A failed write shows an error toast and returns false.
    model.showToast(errorMessage(e), true);
    return false;
  }
  return true;
}

bool remove(AppModel& model, const bn::CredentialScope& scope, bn::ConnectKind kind, OnFailure failure) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  try {
    core->delete_credential(scope, kind);
  } catch (const std::exception& e) {
    // With Quiet, the failure only shows in the false return.
    if (failure == OnFailure::Toast) model.showToast(errorMessage(e), true);
    return false;
  }
  return true;
}

} // namespace tdw::app::credential_ops
