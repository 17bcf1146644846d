#pragma once

// Snapshot refresh: the local client's state, each server's nodes (fetched
// with the API, else from the per-server cache), merged into one Snapshot
// that is stored in the engine and returned, shared with it.

#include <boost/asio/awaitable.hpp>
#include <functional>

#include "engine/inner.h"
#include "models.h"

namespace tdw {

// The task body of Core::refresh. With `include_api` false no request goes
// to any server. Fails only when saving the configuration after onboarding
// fails; then no snapshot is stored.
boost::asio::awaitable<SharedSnapshot> refresh(InnerPtr inner, bool include_api);

// For tests: `hook` runs after each free that a refresh hands to the worker
// pool (a server's replaced node list, the local client's status), on the
// thread that freed it; an empty function removes it.
void set_refresh_free_hook_for_test(std::function<void()> hook);

// The domain of Tailscale's own coordination service: onboarding offers no
// server profile for a control URL whose authority ends with it.
inline constexpr std::string_view kTailscaleControlDomain = "tailscale.com";

} // namespace tdw
