#pragma once

// Secret items in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret. Each item carries the attributes "service" = kSecretService and
// "account" = the account name, and the label "Tidewell: " and the account.
// Without a reachable Secret Service every call fails with a Keychain error
// saying so; nothing is ever kept anywhere else.
//
// Every call is a synchronous D-Bus exchange, and one that meets a locked
// keyring waits for the user's unlock prompt: keep these calls off the worker
// pool's threads.

#include "keychain_store.h"

namespace tdw::keychain {

inline constexpr const char* kSecretService = "app.tidewell.Tidewell";

class SecretServiceStore final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& account) override;
  void write(const std::string& account, std::string_view data) override;
  void remove(const std::string& account) override;
};

} // namespace tdw::keychain
