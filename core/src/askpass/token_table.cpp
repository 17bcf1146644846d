/*
 * Maps random tokens to stored passwords under one mutex. add purges expired entries and stores a
 * new one. take removes the entry whatever its age and returns the password only if it is still
 * young. The clock can be injected.
 */
#include "askpass/token_table.h"

#include "os/random_id.h"

namespace tdw::askpass {

TokenTable::TokenTable(Clock clock) : clock_(std::move(clock)) {
  // An empty clock falls back to steady_clock.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

bool TokenTable::expired(const Entry& entry, TimePoint now) const {
  // Whole seconds, as the age is counted: 299.9 s is still good.
  return std::chrono::duration_cast<std::chrono::seconds>(now - entry.created) >= kLifetime;
}

std::string TokenTable::add(std::string password) {
  // The token and the time are made before the lock is taken. A token already present would be
  // overwritten by insert_or_assign.
  std::string token = os::uuid_v4_hex();
  TimePoint now = clock_();
  std::lock_guard lock(mutex_);
  // Expired entries are dropped only here, so tokens that are never taken stay until the next add.
  std::erase_if(entries_, [&](const auto& item) { return expired(item.second, now); });
  entries_.insert_or_assign(token, Entry{std::move(password), now});
  return token;
}

std::optional<std::string> TokenTable::take(std::string_view token) {
  TimePoint now = clock_();
  std::optional<Entry> entry;
  {
    // The entry is erased before its age is checked, so an expired token is used up as well. The
    // check runs outside the lock, with the time read before it.
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(token));
    if (it == entries_.end()) return std::nullopt;
    entry = std::move(it->second);
    entries_.erase(it);
  }
  if (expired(*entry, now)) return std::nullopt;
  return std::move(entry->password);
}

std::size_t TokenTable::entry_count_for_test() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

} // namespace tdw::askpass
