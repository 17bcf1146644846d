#pragma once

// Secret items in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret. An item is found by its attributes "service" = kSecretService and
// "account" = the account name alone, in any collection; a new one goes into
// the default collection with the label "Tidewell: " and the account (libsecret
// adds its "xdg:schema" attribute). A write gives every item of the account the
// new data. A locked item that the user does not unlock fails the call.
// Without a reachable Secret Service every call fails with a Keychain error
// saying so; nothing is ever kept anywhere else. libsecret itself is loaded
// by the first call (keychain/libsecret.h); without it every call fails with
// a Keychain error naming the library.
//
// Every call is a synchronous D-Bus exchange, and one that meets a locked
// keyring waits for the user's unlock prompt: keep these calls off the worker
// pool's threads.

#include "keychain/store.h"

namespace tdw::keychain {

inline constexpr const char* kSecretService = "app.tidewell.Tidewell";

class SecretServiceStore final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& account) override;
  void write(const std::string& account, std::string_view data) override;
  void remove(const std::string& account) override;
};

} // namespace tdw::keychain
