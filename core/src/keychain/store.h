#pragma once

// The seam between the keychain cache and the place where secrets live. One
// implementation talks to the desktop's Secret Service, another keeps items in
// memory (demo mode, tests).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tdw::keychain {

// A flat store of secret items, one per account name. Every call may block
// (the Secret Service implementation makes synchronous D-Bus calls and may
// wait for the user to unlock the keyring), so callers keep these calls off
// the worker pool's threads. Failures throw a CoreError of kind Keychain.
// Implementations are safe to call from any thread.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The item's data, or none when no item exists for the account.
  virtual std::optional<std::string> read(const std::string& account) = 0;

  // Creates the item, or replaces the data of the existing one.
  virtual void write(const std::string& account, std::string_view data) = 0;

  // Deletes the item; an item that does not exist is no failure.
  virtual void remove(const std::string& account) = 0;
};

using SecretStorePtr = std::unique_ptr<SecretStore>;

} // namespace tdw::keychain
