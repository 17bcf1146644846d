#include "keychain/keychain.h"

namespace tdw::keychain {

Keychain::Keychain(SecretStorePtr store) : store_(std::move(store)) {}

std::optional<std::string> Keychain::get_raw(const std::string& account) {
  std::uint64_t seen = 0;
  bool quiet = false;
  {
    std::lock_guard lock(mutex_);
    const Entry& entry = cache_[account];
    if (entry.cached) return entry.data;
    seen = entry.generation;
    quiet = entry.changing == 0;
  }

  std::optional<std::string> data = store_->read(account);

  std::lock_guard lock(mutex_);
  Entry& entry = cache_[account];
  // Any write or delete that started since (or was under way) bumped the
  // generation or was counted: what was read may already be stale.
  if (quiet && entry.generation == seen) {
    entry.cached = true;
    entry.data = data;
    return data;
  }
  if (entry.cached) return entry.data; // a write or delete finished meanwhile
  return data;
}

template <class Change>
void Keychain::change(const std::string& account, std::optional<std::string> outcome,
                      Change&& call) {
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = cache_[account];
    mine = ++entry.generation;
    ++entry.changing;
  }

  try {
    call();
  } catch (...) {
    std::lock_guard lock(mutex_);
    Entry& entry = cache_[account];
    --entry.changing;
    ++entry.generation;
    throw;
  }

  std::lock_guard lock(mutex_);
  Entry& entry = cache_[account];
  --entry.changing;
  if (entry.generation == mine && entry.changing == 0) {
    entry.cached = true;
    entry.data = std::move(outcome);
  } else {
    // Another write or delete overlapped this one: which landed last in the
    // store is unknown, so the next read asks the store.
    entry.cached = false;
    entry.data.reset();
  }
  ++entry.generation;
}

void Keychain::set_raw(const std::string& account, std::string_view data) {
  change(account, std::string(data), [&] { store_->write(account, data); });
}

void Keychain::remove(const std::string& account) {
  change(account, std::nullopt, [&] { store_->remove(account); });
}

std::optional<Credential> Keychain::get_credential(const std::string& account) {
  const std::optional<std::string> data = get_raw(account);
  if (!data) return std::nullopt;
  return decode_credential(*data);
}

} // namespace tdw::keychain
