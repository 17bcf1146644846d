#pragma once

// The online state of every device of one snapshot, by device key: what the
// model compares the next applied snapshot with to notify about devices
// that went online or offline. The keys are kept one after another in one
// block, so that taking the states of a large snapshot costs a copy of its
// keys instead of an allocation per device.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::app {

class OnlineStates {
 public:
  // Adds the next device's state.
  void add(std::string_view key, bool online);

  // For each of `keys`, the state of the first device with that key, none
  // for a key not held. One pass over the held keys.
  std::vector<std::optional<bool>> find(const std::vector<std::string_view>& keys) const;

  std::size_t size() const { return online_.size(); }

 private:
  std::string_view key(std::size_t i) const;

  std::string keys_;
  std::vector<std::size_t> ends_; // where each key ends in keys_
  std::vector<bool> online_;
};

} // namespace tdw::app
