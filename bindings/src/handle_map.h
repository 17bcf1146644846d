#pragma once

// A locked table of objects that the user interface lends to the core, keyed
// by odd handles 1, 3, 5 … (the core's own handles are even). Each handle is
// given out once and never reused. Every operation holds the lock only for
// the one table operation and calls nothing outside the map meanwhile.

#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "fatal.h"
#include "tidewell/errors.h"

namespace tdw::bindings {

template <class T>
class HandleMap {
 public:
  std::uint64_t insert(T value) {
    std::lock_guard lock(mutex_);
    const std::uint64_t handle = next_handle();
    map_.emplace(handle, std::move(value));
    return handle;
  }

  // The value under `handle`, which stays in the map.
  T get(std::uint64_t handle) const {
    std::lock_guard lock(mutex_);
    return find(handle)->second;
  }

  // Stores the same value under a new handle as well.
  std::uint64_t clone(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    T value = find(handle)->second;
    const std::uint64_t copy = next_handle();
    map_.emplace(copy, std::move(value));
    return copy;
  }

  // Takes the value out; what it holds ends outside the lock, with the caller.
  T remove(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    auto it = find(handle);
    T value = std::move(it->second);
    map_.erase(it);
    return value;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

 private:
  using Map = std::unordered_map<std::uint64_t, T>;

  typename Map::iterator find(std::uint64_t handle) const {
    auto it = map_.find(handle);
    if (it == map_.end()) throw BoundaryFault(BoundaryFault::Kind::UnexpectedStaleHandle);
    return it;
  }

  std::uint64_t next_handle() {
    if (current_ >= std::numeric_limits<std::uint64_t>::max() - 1)
      fatal("a handle map has given out every handle");
    const std::uint64_t handle = current_;
    current_ += 2;
    return handle;
  }

  mutable std::mutex mutex_;
  mutable Map map_;
  std::uint64_t current_ = 1;
};

// For the functions the core calls back: takes the entry out, or, for a
// handle the map does not hold, writes one line on standard output naming
// `caller` and gives an empty value.
template <class T>
T remove_or_report(HandleMap<T>& map, std::uint64_t handle, const char* caller) {
  try {
    return map.remove(handle);
  } catch (const BoundaryFault&) {
    std::printf("Tidewell core bindings: %s got unknown handle %llu\n", caller,
                static_cast<unsigned long long>(handle));
    std::fflush(stdout);
    return T{};
  }
}

} // namespace tdw::bindings
