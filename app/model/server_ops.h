#pragma once

// What the windows change in the server list through the core: save and
// delete a profile, test a server, list and switch the local Tailscale
// profiles. Nothing happens without a core; a failed change becomes an
// error toast, a stored one gives the model the core's new list and reloads
// the servers.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/records.h"
#include "tidewell/result.h"

namespace tdw::app {

class AppModel;

namespace server_ops {

namespace bn = tdw::bindings;

// Saves the profile with the API key (none: keep the stored one; empty:
// remove it). Returns the stored profile, or nothing when it failed.
std::optional<bn::ServerProfile> save(AppModel& model, const bn::ServerProfile& profile,
                                      const std::optional<std::string>& api_key);
// Deletes the profile; returns whether it was deleted.
bool remove(AppModel& model, const std::string& server_id);

// Tests the server at `url`; the result reaches `then` on the main thread
// while `guard` lives. Returns whether it was asked (there is a core).
bool test(AppModel& model, const std::string& url, const std::optional<std::string>& api_key,
          const std::optional<std::string>& server_id, QObject* guard,
          std::function<void(bn::Result<bn::ServerTestResult>)> then);

// The local Tailscale profiles, handed to `then` while `guard` lives.
// Returns whether they were asked for (there is a core).
bool localProfiles(AppModel& model, QObject* guard,
                   std::function<void(bn::Result<std::vector<bn::LocalProfile>>)> then);

// Switches to the local profile: the error, or `done_text` as a toast and a
// refresh with the API, after which `then` runs (while the model lives).
void switchProfile(AppModel& model, const std::string& profile_id, std::string done_text,
                   std::function<void()> then);

} // namespace server_ops
} // namespace tdw::app
