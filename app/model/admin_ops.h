#pragma once

// The Headscale administration as the windows ask for it: lists, changes of
// users, keys and nodes, registration and the ACL policy, each through the
// core. Every operation does nothing without a core and says so by
// returning false; its result arrives on the main thread while the model
// lives. A failed list or change shows its error as a toast (the policy
// hands its errors to the page, which shows them in its status line); a
// change that worked shows `done_text`.

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/admin.h"
#include "tidewell/result.h"

namespace tdw::app {

class AppModel;

namespace admin_ops {

namespace bn = tdw::bindings;

// What a list or creation hands on: nothing when it failed.
template <class T>
using Then = std::function<void(std::optional<T>)>;
// Whether a change worked.
using Done = std::function<void(bool ok)>;

bool users(AppModel& model, const std::string& server_id, Then<std::vector<bn::HsUser>> then);
bool preAuthKeys(AppModel& model, const std::string& server_id, Then<std::vector<bn::HsPreAuthKey>> then);
bool apiKeys(AppModel& model, const std::string& server_id, Then<std::vector<bn::HsApiKey>> then);
// The server's users as the choices of a picker, handed to `then` while
// `guard` lives: without a core, or when the server fails, none (and no
// toast: the picker offers what it has).
void userChoices(AppModel& model, const std::string& server_id, QObject& guard,
                 std::function<void(std::vector<bn::HsUser>)> then);

// ---- users
bool createUser(AppModel& model, const std::string& server_id, const std::string& name,
                const std::string& display_name, const std::string& email, std::string done_text, Done done);
bool renameUser(AppModel& model, const std::string& server_id, std::uint64_t user_id, const std::string& name,
                std::string done_text, Done done);
bool deleteUser(AppModel& model, const std::string& server_id, std::uint64_t user_id, std::string done_text,
                Done done);

// ---- keys
// A new pre-auth key with the commands that join a machine with it.
struct CreatedKey {
  bn::HsPreAuthKey key;
  bn::JoinCommands commands;
};
bool createPreAuthKey(AppModel& model, const std::string& server_id, const bn::NewPreAuthKey& request,
                      Then<CreatedKey> then);
bool expirePreAuthKey(AppModel& model, const std::string& server_id, std::uint64_t key_id, std::string done_text,
                      Done done);
bool deletePreAuthKey(AppModel& model, const std::string& server_id, std::uint64_t key_id, std::string done_text,
                      Done done);
// Copies the Linux join command for the key as "Befehl"; without commands
// there is nothing to copy and the clipboard keeps its content.
void copyJoinCommand(AppModel& model, const std::string& server_id, const std::string& auth_key);
// A new API key, shown once.
bool createApiKey(AppModel& model, const std::string& server_id, std::uint32_t days, Then<std::string> then);
bool expireApiKey(AppModel& model, const std::string& server_id, std::uint64_t key_id, const std::string& prefix,
                  std::string done_text, Done done);

// ---- nodes
// Registers the node for the user (the core finds the registration id in a
// link); once registered, a refresh with the API, the toast, then `then`
// with the node's name (empty when the server gave none).
bool registerNode(AppModel& model, const std::string& server_id, const std::string& user,
                  const std::string& auth_input, Then<std::string> then);
bool renameNode(AppModel& model, const std::string& server_id, std::uint64_t node_id, const std::string& name,
                std::string done_text, Done done);
bool setTags(AppModel& model, const std::string& server_id, std::uint64_t node_id, const std::vector<std::string>& tags,
             std::string done_text, Done done);
bool approveRoutes(AppModel& model, const std::string& server_id, std::uint64_t node_id,
                   const std::vector<std::string>& routes, std::string done_text, Done done);
bool disableExpiry(AppModel& model, const std::string& server_id, std::uint64_t node_id, std::string done_text,
                   Done done);
bool expireNode(AppModel& model, const std::string& server_id, std::uint64_t node_id, std::string done_text,
                Done done);
bool deleteNode(AppModel& model, const std::string& server_id, std::uint64_t node_id, std::string done_text,
                Done done);

// ---- ACL policy (errors go to `then`)
bool policy(AppModel& model, const std::string& server_id, std::function<void(bn::Result<bn::HsPolicy>)> then);
bool checkPolicy(AppModel& model, const std::string& server_id, const std::string& text,
                 std::function<void(bn::Result<void>)> then);
// Checks the text and, when it passes, stores that same text; once stored,
// `then` and a refresh with the API.
bool savePolicy(AppModel& model, const std::string& server_id, const std::string& text,
                std::function<void(bn::Result<bn::HsPolicy>)> then);

} // namespace admin_ops
} // namespace tdw::app
