#pragma once

// Keychain: the core's one way to its secrets (credential passwords, API
// keys), with a cache of every item it has seen.
//
// Blocking: the Secret Service store answers over synchronous D-Bus calls, and
// a locked keyring makes them wait for the user's unlock prompt, for as long
// as the user takes. Never call these operations on a worker pool thread
// directly: run them on a thread of their own (or the caller's thread where
// blocking it is acceptable) and hand the result back. A cached answer returns
// at once, but whether an account is cached is not known in advance.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "keychain/account.h"
#include "keychain/credential.h"
#include "keychain/store.h"
#include "models.h"

namespace tdw::keychain {

// Secret items behind a cache. The cache maps an account to the item's data
// or to its known absence; it is filled by reads, writes and deletes, never
// cleared or expired, so changes made by other programs to an account already
// looked at are not seen until the process restarts.
//
// Any thread may call every operation. The cache mutex is held only to look up
// or store one entry, never while the store is called. A read that overlaps a
// write or delete of the same account does not fill the cache, and two
// overlapping writes or deletes leave the account uncached (their order in the
// store is unknown), so the cache never holds anything but what the store holds.
class Keychain {
 public:
  explicit Keychain(SecretStorePtr store);
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // The item's data, or none when no item exists. Throws a Keychain CoreError
  // (the cache is then unchanged).
  std::optional<std::string> get_raw(const std::string& account);

  // Creates or replaces the item. On failure throws; the cache is unchanged.
  void set_raw(const std::string& account, std::string_view data);

  // Deletes the item; no item is no failure. The absence is cached.
  void remove(const std::string& account);

  // The credential stored under the account; none when there is no item or
  // its data is not a credential (the raw data stays cached).
  std::optional<Credential> get_credential(const std::string& account);

 private:
  struct Entry {
    bool cached = false;              // data below is what the store holds
    std::optional<std::string> data;  // the item's data, none: no item
    std::uint64_t generation = 0;     // bumped when a write or delete starts and ends
    unsigned changing = 0;            // writes and deletes under way
  };

  template <class Change>
  void change(const std::string& account, std::optional<std::string> outcome, Change&& call);

  SecretStorePtr store_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> cache_; // entries are never erased
};

} // namespace tdw::keychain
