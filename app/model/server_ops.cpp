/*
 * Runs server profile changes through the model's core. Save and remove are synchronous: errors
 * become toasts, and success copies the core's server list into the model and reloads. Test, local
 * profiles and switching are asynchronous. They deliver on the model's executor through guarded,
 * so a result whose guard object is gone is dropped.
 */
#include "model/server_ops.h"

#include <exception>
#include <utility>

#include "model/app_model.h"
#include "model/error_message.h"
#include "model/main_thread.h"

namespace tdw::app::server_ops {
namespace {

void takeServers(AppModel& model, bn::CoreApi& core) {
  model.setServers(core.servers());
  model.reloadServers();
}

} // namespace

std::optional<bn::ServerProfile> save(AppModel& model, const bn::ServerProfile& profile,
                                      const std::optional<std::string>& api_key) {
  bn::CoreApi* core = model.core();
  // Without a core the caller gets nothing and no toast appears, which looks the same as a failed
  // save.
  if (!core) return std::nullopt;
  bn::ServerProfile saved;
  try {
    saved = core->save_server(profile, api_key);
  } catch (const std::exception& e) {
    model.showToast(errorMessage(e), true);
    return std::nullopt;
  }
  takeServers(model, *core);
  return saved;
}

bool remove(AppModel& model, const std::string& server_id) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  try {
    core->delete_server(server_id);
  } catch (const std::exception& e) {
    model.showToast(errorMessage(e), true);
    return false;
  }
  takeServers(model, *core);
  return true;
}

bool test(AppModel& model, const std::string& url, const std::optional<std::string>& api_key,
          const std::optional<std::string>& server_id, QObject* guard,
          std::function<void(bn::Result<bn::ServerTestResult>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  // Returning true only means the request was started; the outcome reaches then later, and only
  // while guard exists.
  core->test_server(url, api_key, server_id, model.executor(), guarded<bn::ServerTestResult>(guard, std::move(then)));
  return true;
}

bool localProfiles(AppModel& model, QObject* guard,
                   std::function<void(bn::Result<std::vector<bn::LocalProfile>>)> then) {
  bn::CoreApi* core = model.core();
  if (!core) return false;
  core->local_profiles(model.executor(), guarded<std::vector<bn::LocalProfile>>(guard, std::move(then)));
  return true;
}

void switchProfile(AppModel& model, const std::string& profile_id, std::string done_text,
                   std::function<void()> then) {
  bn::CoreApi* core = model.core();
  if (!core) return;
  // The toast and the refresh belong to the model: they happen even when the
  // window that asked is gone by then.
  AppModel* owner = &model;
  core->switch_profile(profile_id, model.executor(),
                       guarded<void>(owner, [owner, done_text = std::move(done_text),
                                             then = std::move(then)](bn::Result<void> result) {
                         // On failure only the error toast appears; no refresh runs and then is
                         // never called.
                         if (!result.ok()) {
                           owner->showToast(errorMessage(result.error()), true);
                           return;
                         }
                         owner->showToast(done_text, false);
                         // then is handed to refresh, so it runs after the refresh and not here.
                         owner->refresh(true, then);
                       }));
}

} // namespace tdw::app::server_ops
