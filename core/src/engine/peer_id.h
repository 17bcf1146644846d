#pragma once

// Numeric ids of the local client's peers.

#include <cstdint>
#include <string_view>

#include "tailscale/status.h"

namespace tdw::engine {

// "NodeID" when it is not 0; else "ID" read as an unsigned decimal (one
// optional leading "+", digits only, within 64 bits); else 0.
std::uint64_t numeric_peer_id(const tailscale::PeerStatus& peer);

// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

// The node id under which a peer that no server node matched is listed: its
// numeric id, or, when it has none (clients before "NodeID" existed, and
// Tailscale's own service, whose "ID" is not a number), the FNV-1a hash of
// its "ID" text, so that such devices keep distinct, stable keys. 0 only for
// a peer without any "ID".
std::uint64_t listed_peer_id(const tailscale::PeerStatus& peer);

// Whether the peer stands for a node of a tailnet on its own: it has an "ID"
// or a Tailscale address. A client that is logged out, or waits for its
// login to be approved, reports itself with neither: only its key may still
// match a server's node, and without such a match it is no device.
bool names_a_node(const tailscale::PeerStatus& peer);

} // namespace tdw::engine
