/*
 * Accumulates counts, per-server tag and user tallies, online states and watched devices as
 * devices arrive. counts() copies the running totals and turns each server's tallies into sorted
 * name–count lists. The tallies and the watched list keep views and pointers into the devices.
 */
#include "model/snapshot_digest.h"

#include <algorithm>

namespace tdw::app {
namespace {

std::vector<std::pair<std::string, int>> sorted(const std::unordered_map<std::string_view, int>& counts) {
  std::vector<std::pair<std::string, int>> list;
  list.reserve(counts.size());
  for (const auto& [text, count] : counts) list.emplace_back(std::string(text), count);
  // Names are unique map keys, so sorting the pairs orders them by name alone.
  std::sort(list.begin(), list.end());
  return list;
}

} // namespace

SnapshotDigest::SnapshotDigest(bool watch_favorites) : watch_favorites_(watch_favorites) {}

void SnapshotDigest::add(const bn::Device& d) {
  counts_.online += d.online ? 1 : 0;
  counts_.online_peers += d.online && !d.is_self ? 1 : 0;
  counts_.peers += d.is_self ? 0 : 1;
  counts_.favorites += d.meta.favorite ? 1 : 0;
  counts_.has_self = counts_.has_self || d.is_self;
  // Devices come grouped by server: the tally is looked up again only when
  // the server changes.
  if (tally_ == nullptr || d.server_id != tally_server_) {
    tally_server_ = d.server_id;
    tally_ = &tallies_[tally_server_];
  }
  for (const std::string& tag : d.tags) ++tally_->tags[tag];
  // Users are counted only for untagged devices with a non-empty user.
  if (d.tags.empty() && !d.user.empty()) ++tally_->users[d.user];
  states_.add(d.key, d.online);
  // Keeps a pointer to the device itself, so the snapshot must outlive the digest's use.
  if (d.meta.notify || (watch_favorites_ && d.meta.favorite)) watched_.push_back(&d);
}

SnapshotCounts SnapshotDigest::counts() const {
  SnapshotCounts counts = counts_;
  for (const auto& [server, tally] : tallies_) {
    counts.groups.emplace(std::string(server), ServerGroups{sorted(tally.tags), sorted(tally.users)});
  }
  return counts;
}

} // namespace tdw::app
