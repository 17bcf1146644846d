#pragma once

// What the windows read and write in the keyring through the core: a
// device's own credential, the inherited one, and the credentials stored
// for servers, users and tags. Nothing happens without a core; a failed
// write becomes an error toast.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

class AppModel;

namespace credential_ops {

namespace bn = tdw::bindings;

// What is stored for a scope and kind: the credential, or why it could not
// be read (not the same as nothing stored).
struct Stored {
  std::optional<bn::Credential> credential;
  std::optional<std::string> read_error;
};
// Without a core, nothing: the caller keeps what it shows.
std::optional<Stored> read(AppModel& model, const bn::CredentialScope& scope, bn::ConnectKind kind);

// The credential a connect to the device would use, handed to `then` on the
// main thread while `guard` lives; a failure hands over nothing. Returns
// whether it was asked (there is a core).
bool resolve(AppModel& model, const std::string& device_key, bn::ConnectKind kind, QObject* guard,
             std::function<void(std::optional<bn::ResolvedCredential>)> then);

// Every stored credential; none without a core.
std::vector<bn::CredentialEntry> entries(AppModel& model);

// Stores the credential; returns whether it was stored.
bool store(AppModel& model, const bn::CredentialScope& scope, bn::ConnectKind kind, const bn::Credential& credential);

// How a failed removal shows: as an error toast, or only by the credential
// still being listed.
enum class OnFailure { Toast, Quiet };
// Removes the stored credential; returns whether it was removed.
bool remove(AppModel& model, const bn::CredentialScope& scope, bn::ConnectKind kind, OnFailure failure);

} // namespace credential_ops
} // namespace tdw::app
