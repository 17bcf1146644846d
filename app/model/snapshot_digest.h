#pragma once

// What the model derives from a snapshot in one pass over its devices: the
// counts that the sidebar and the tray window show, and the online states that
// the next snapshot's notifications are compared with. The pass can be
// taken a slice of devices at a time, so that a large tailnet's snapshot is
// read over several turns of the event loop before the model shows it.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/online_states.h"
#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

// One server's tags and users with their device counts, sorted bytewise
// (code-point order for UTF-8).
struct ServerGroups {
  std::vector<std::pair<std::string, int>> tags;
  std::vector<std::pair<std::string, int>> users; // of untagged devices
};

struct SnapshotCounts {
  int online = 0;       // devices online
  int online_peers = 0; // online and not this computer
  int peers = 0;        // devices but this computer
  int favorites = 0;
  bool has_self = false;
  std::map<std::string, ServerGroups, std::less<>> groups; // by server id
};

class SnapshotDigest {
 public:
  // `watch_favorites`: favourites count as devices marked for notification.
  explicit SnapshotDigest(bool watch_favorites = false);

  // Reads the next device of the snapshot (which must stay where it is
  // until the digest is finished).
  void add(const bn::Device& device);

  // The counts of the devices read.
  SnapshotCounts counts() const;
  // The online states of the devices read; the digest is spent afterwards.
  OnlineStates takeStates() { return std::move(states_); }
  // The devices read that are marked for notification (or favourites, when
  // they count), in order.
  const std::vector<const bn::Device*>& watched() const { return watched_; }

 private:
  struct Tally {
    std::unordered_map<std::string_view, int> tags;
    std::unordered_map<std::string_view, int> users;
  };

  bool watch_favorites_;
  SnapshotCounts counts_;
  std::map<std::string_view, Tally> tallies_;
  Tally* tally_ = nullptr; // the last device's server's
  std::string_view tally_server_;
  OnlineStates states_;
  std::vector<const bn::Device*> watched_;
};

} // namespace tdw::app
