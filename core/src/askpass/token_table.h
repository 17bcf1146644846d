#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tdw::askpass {

// One-time tokens for stored passwords. A token is good for the first request
// that presents it and only while it is younger than 300 seconds.
class TokenTable {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  static constexpr std::chrono::seconds kLifetime{300};

  // `clock` reads the monotonic time; empty means std::chrono::steady_clock.
  explicit TokenTable(Clock clock = {});

  // Stores the password under a new token (32 lower-case hexadecimal digits)
  // and drops every entry that has expired.
  std::string add(std::string password);

  // Removes the token's entry and returns its password when it has not expired.
  std::optional<std::string> take(std::string_view token);

  std::size_t entry_count_for_test() const;

 private:
  struct Entry {
    std::string password;
    TimePoint created;
  };

  bool expired(const Entry& entry, TimePoint now) const;

  Clock clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

} // namespace tdw::askpass
