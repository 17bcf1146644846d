/*
 * Gives each local-client peer a 64-bit id: its NodeID, else its ID text read as decimal, else an
 * FNV-1a hash of that text.
 */
#include "engine/peer_id.h"

#include <limits>
#include <optional>

namespace tdw::engine {
namespace {

std::optional<std::uint64_t> read_decimal(std::string_view text) {
  // The sign is dropped before the empty check, so a lone "+" is rejected too.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects any digit that would push the value past 64 bits: value*10+digit fits only while
    // value <= (kMax-digit)/10.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

} // namespace

std::uint64_t numeric_peer_id(const tailscale::PeerStatus& peer) {
  if (peer.node_id != 0) return peer.node_id;
  return read_decimal(peer.id).value_or(0);
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::uint64_t listed_peer_id(const tailscale::PeerStatus& peer) {
  if (const std::uint64_t id = numeric_peer_id(peer); id != 0) return id;
  // An empty ID yields 0 instead of a hash, so 0 marks only peers with no ID at all.
  if (peer.id.empty()) return 0;
  return fnv1a64(peer.id);
}

bool names_a_node(const tailscale::PeerStatus& peer) {
  return peer.node_id != 0 || !peer.id.empty() || (peer.tailscale_ips && !peer.tailscale_ips->empty());
}

} // namespace tdw::engine
