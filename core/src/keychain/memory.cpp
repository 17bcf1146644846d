/*
 * Keeps secret items in a map guarded by one mutex, locked for each whole read, write or remove.
 */
#include "keychain/memory.h"

namespace tdw::keychain {

std::optional<std::string> MemoryStore::read(const std::string& account) {
  std::lock_guard lock(mutex_);
  const auto it = items_.find(account);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

void MemoryStore::write(const std::string& account, std::string_view data) {
  std::lock_guard lock(mutex_);
  // Replaces any existing item.
  items_.insert_or_assign(account, std::string(data));
}

void MemoryStore::remove(const std::string& account) {
  std::lock_guard lock(mutex_);
  // Erasing a missing account does nothing.
  items_.erase(account);
}

} // namespace tdw::keychain
