/*
 * Thin wrappers that start the core's asynchronous hs_* admin calls for one server, each with the
 * model's executor and a completion wrapped by guarded with an owner object. Most of them return
 * false without calling any callback when the model has no core, and true once the call has been
 * started. Lists and creations go through fetched, which shows a failure as an error toast and
 * hands the callback an empty optional; changes go through changed, which shows the error or the
 * given done text and then reports success as a bool. userChoices and the policy functions bypass
 * both: they neither toast nor return false, and pass results on in their own way.
 */
#include "model/admin_ops.h"

#include <exception>
#include <utility>

#include "model/app_model.h"
#include "model/error_message.h"
#include "model/main_thread.h"

namespace tdw::app::admin_ops {
namespace {

// A list or creation: the error as a toast and nothing handed on.
template <class T>
bn::Completion<T> fetched(AppModel& model, Then<T> then) {
  // The model is captured through a pointer, since the completion runs later, outside this call.
  AppModel* owner = &model;
  return guarded<T>(owner, [owner, then = std::move(then)](bn::Result<T> result) {
    if (!result.ok()) {
      owner->showToast(errorMessage(result.error()), true);
      // A callback is optional; when present it learns of the failure through the empty optional,
      // after the toast has already been shown.
      if (then) then(std::nullopt);
      return;
    }
    if (then) then(std::move(result).value());
  });
}

// A change: the error or `done_text` as a toast, then whether it worked.
bn::Completion<void> changed(AppModel& model, std::string done_text, Done done) {
  AppModel* owner = &model;
  return guarded<void>(owner, [owner, done_text = std::move(done_text), done = std::move(done)](
                                  bn::Result<void> result) {
    if (!result.ok()) {
      owner->showToast(errorMessage(result.error()), true);
      if (done) done(false);
      return;
    }
    // The done text is shown as a normal toast, not as an error.
    owner->showToast(done_text, false);
    if (done) done(true);
  });
}

// Starts a list or creation: `call` gets the core, the executor and the
// completion. False without a core.
template <class T, class F>
bool fetch(AppModel& model, Then<T> then, F call) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  // call runs before fetch returns, which is why the callers can capture their arguments by
  // reference in it.
  call(*core, model.executor(), fetched(model, std::move(then)));
  return true;
}

// Starts a change likewise.
template <class F>
bool change(AppModel& model, std::string done_text, Done done, F call) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  call(*core, model.executor(), changed(model, std::move(done_text), std::move(done)));
  return true;
}

} // namespace

bool users(AppModel& model, const std::string& server_id, Then<std::vector<bn::HsUser>> then) {
  // server_id is captured by reference but only read while the call is being started, before users
  // returns.
  return fetch(model, std::move(then), [&](bn::CoreApi& core, bn::Executor on, auto fetched_then) {
    core.hs_users(server_id, std::move(on), std::move(fetched_then));
  });
}

bool preAuthKeys(AppModel& model, const std::string& server_id, Then<std::vector<bn::HsPreAuthKey>> then) {
  return fetch(model, std::move(then), [&](bn::CoreApi& core, bn::Executor on, auto fetched_then) {
    core.hs_preauth_keys(server_id, std::move(on), std::move(fetched_then));
  });
}

bool apiKeys(AppModel& model, const std::string& server_id, Then<std::vector<bn::HsApiKey>> then) {
  return fetch(model, std::move(then), [&](bn::CoreApi& core, bn::Executor on, auto fetched_then) {
    core.hs_api_keys(server_id, std::move(on), std::move(fetched_then));
  });
}

void userChoices(AppModel& model, const std::string& server_id, QObject& guard,
                 std::function<void(std::vector<bn::HsUser>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) {
    // Without a core the callback runs at once with an empty list, before this function returns.
    then({});
    return;
  }
  core->hs_users(server_id, model.executor(),
                 guarded<std::vector<bn::HsUser>>(&guard, [then = std::move(then)](auto result) {
                   // Any error becomes an empty list, with no toast.
                   then(result.ok() ? std::move(result).value() : std::vector<bn::HsUser>{});
                 }));
}

bool createUser(AppModel& model, const std::string& server_id, const std::string& name,
                const std::string& display_name, const std::string& email, std::string done_text, Done done) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  // The core trims the three texts; they go out exactly as typed.
  Then<bn::HsUser> created = [owner = &model, done_text = std::move(done_text),
                              done = std::move(done)](std::optional<bn::HsUser> user) {
    // A failure was already shown as a toast by fetched; this adds the success toast and reports
    // the outcome.
    if (user) owner->showToast(done_text, false);
    if (done) done(user.has_value());
  };
  core->hs_create_user(server_id, name, display_name, email, model.executor(), fetched(model, std::move(created)));
  return true;
}

bool renameUser(AppModel& model, const std::string& server_id, std::uint64_t user_id, const std::string& name,
                std::string done_text, Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_rename_user(server_id, user_id, name, std::move(on), std::move(done_then));
  });
}

bool deleteUser(AppModel& model, const std::string& server_id, std::uint64_t user_id, std::string done_text,
                Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_delete_user(server_id, user_id, std::move(on), std::move(done_then));
  });
}

bool createPreAuthKey(AppModel& model, const std::string& server_id, const bn::NewPreAuthKey& request,
                      Then<CreatedKey> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  // This lambda runs later, so server_id is copied here, and core is captured as a pointer for the
  // join_commands call.
  Then<bn::HsPreAuthKey> created = [owner = &model, core, server_id, then = std::move(then)](
                                       std::optional<bn::HsPreAuthKey> key) {
    if (!key) {
      then(std::nullopt);
      return;
    }
    // The commands start empty and are filled in only once the key exists.
    CreatedKey result{std::move(*key), {}};
    try {
      result.commands = core->join_commands(server_id, result.key.key);
    } catch (const std::exception& e) {
      // The key exists on the server all the same; the keys page lists it after its next load.
      owner->showToast(errorMessage(e), true);
      // The caller gets nothing even though the key was created.
      then(std::nullopt);
      return;
    }
    then(std::move(result));
  };
  core->hs_create_preauth_key(server_id, request, model.executor(), fetched(model, std::move(created)));
  return true;
}

bool expirePreAuthKey(AppModel& model, const std::string& server_id, std::uint64_t key_id, std::string done_text,
                      Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_expire_preauth_key(server_id, key_id, std::move(on), std::move(done_then));
  });
}

bool deletePreAuthKey(AppModel& model, const std::string& server_id, std::uint64_t key_id, std::string done_text,
                      Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_delete_preauth_key(server_id, key_id, std::move(on), std::move(done_then));
  });
}

void copyJoinCommand(AppModel& model, const std::string& server_id, const std::string& auth_key) {
  bn::CoreApi* core = model.core();
  if (!core) return;
  std::string command;
  try {
    // Only the linux command is copied; if building the commands throws, nothing is copied and no
    // toast appears.
    command = core->join_commands(server_id, auth_key).linux;
  } catch (const std::exception&) {
    return;
  }
  // The second argument names what was copied.
  model.copy(command, "Befehl");
}

bool createApiKey(AppModel& model, const std::string& server_id, std::uint32_t days, Then<std::string> then) {
  return fetch(model, std::move(then), [&](bn::CoreApi& core, bn::Executor on, auto fetched_then) {
    core.hs_create_api_key(server_id, days, std::move(on), std::move(fetched_then));
  });
}

bool expireApiKey(AppModel& model, const std::string& server_id, std::uint64_t key_id, const std::string& prefix,
                  std::string done_text, Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_expire_api_key(server_id, key_id, prefix, std::move(on), std::move(done_then));
  });
}

bool registerNode(AppModel& model, const std::string& server_id, const std::string& user,
                  const std::string& auth_input, Then<std::string> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  Then<std::string> registered = [owner = &model, then = std::move(then)](std::optional<std::string> name) {
    if (!name) {
      then(std::nullopt);
      return;
    }
    // Success is only reported after a forced refresh has finished, so the caller sees the new
    // device in the model.
    owner->refresh(true, [owner, then, name = std::move(*name)] {
      // Without a node name the toast falls back to a general message.
      owner->showToast(name.empty() ? "Gerät registriert" : name + " registriert", false);
      then(name);
    });
  };
  core->hs_register_node(server_id, user, auth_input, model.executor(), fetched(model, std::move(registered)));
  return true;
}

bool renameNode(AppModel& model, const std::string& server_id, std::uint64_t node_id, const std::string& name,
                std::string done_text, Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_rename_node(server_id, node_id, name, std::move(on), std::move(done_then));
  });
}

bool setTags(AppModel& model, const std::string& server_id, std::uint64_t node_id, const std::vector<std::string>& tags,
             std::string done_text, Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_set_tags(server_id, node_id, tags, std::move(on), std::move(done_then));
  });
}

bool approveRoutes(AppModel& model, const std::string& server_id, std::uint64_t node_id,
                   const std::vector<std::string>& routes, std::string done_text, Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_approve_routes(server_id, node_id, routes, std::move(on), std::move(done_then));
  });
}

bool disableExpiry(AppModel& model, const std::string& server_id, std::uint64_t node_id, std::string done_text,
                   Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_disable_expiry(server_id, node_id, std::move(on), std::move(done_then));
  });
}

bool expireNode(AppModel& model, const std::string& server_id, std::uint64_t node_id, std::string done_text,
                Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_expire_node(server_id, node_id, std::move(on), std::move(done_then));
  });
}

bool deleteNode(AppModel& model, const std::string& server_id, std::uint64_t node_id, std::string done_text,
                Done done) {
  return change(model, std::move(done_text), std::move(done), [&](bn::CoreApi& core, bn::Executor on, auto done_then) {
    core.hs_delete_node(server_id, node_id, std::move(on), std::move(done_then));
  });
}

bool policy(AppModel& model, const std::string& server_id, std::function<void(bn::Result<bn::HsPolicy>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  // The raw Result goes to the caller with no toast; the caller shows any error.
  core->hs_policy(server_id, model.executor(), guarded<bn::HsPolicy>(&model, std::move(then)));
  return true;
}

bool checkPolicy(AppModel& model, const std::string& server_id, const std::string& text,
                 std::function<void(bn::Result<void>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  // Like policy, the check's Result reaches the caller unchanged.
  core->hs_check_policy(server_id, text, model.executor(), guarded<void>(&model, std::move(then)));
  return true;
}

bool savePolicy(AppModel& model, const std::string& server_id, const std::string& text,
                std::function<void(bn::Result<bn::HsPolicy>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  AppModel* owner = &model;
  // Saving runs in two steps: the text is checked first and only stored when the check passes.
  core->hs_check_policy(
      server_id, text, model.executor(),
      guarded<void>(owner, [owner, core, server_id, text, then = std::move(then)](bn::Result<void> checked) {
        if (!checked.ok()) {
          // A failed check reaches the caller as a failed policy Result carrying the check's
          // error; hs_set_policy is then never called.
          then(bn::Result<bn::HsPolicy>::failure(checked.error()));
          return;
        }
        core->hs_set_policy(server_id, text, owner->executor(),
                            guarded<bn::HsPolicy>(owner, [owner, then](bn::Result<bn::HsPolicy> stored) {
                              // ok is read before stored is moved into the callback.
                              const bool ok = stored.ok();
                              then(std::move(stored));
                              // The refresh runs after the caller has been given the stored
                              // policy, and only when storing succeeded.
                              if (ok) owner->refresh(true);
                            }));
      }));
  return true;
}

} // namespace tdw::app::admin_ops
