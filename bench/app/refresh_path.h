#pragma once

// The whole refresh path of the application against a large tailnet: the
// real engine reads the answers of ten Headscale servers (from memory, as
// their HTTP client would hand them over) and the local client's status (from
// a stand-in `tailscale` program), merges them and keeps the snapshot; the
// snapshot crosses the core's C interface, the bindings lift it, and the
// application model applies it on the main thread.

#include <filesystem>
#include <memory>

#include "model/app_model.h"

namespace tdw::app::bench {

class CannedApi;

class RefreshPath {
 public:
  // A core and a model for `servers` servers of `per_server` nodes each; the
  // local client belongs to the first server's tailnet and knows
  // `per_server / 20` devices of its own.
  RefreshPath(int servers, int per_server);
  ~RefreshPath();
  RefreshPath(const RefreshPath&) = delete;
  RefreshPath& operator=(const RefreshPath&) = delete;

  AppModel& model() { return *model_; }
  // Gives the stand-in servers their answers for the next refresh, as the
  // bytes a real server sends arrive in memory of their own: a refresh then
  // takes them over instead of copying them. Outside what a refresh measures.
  void stage();
  // One refresh with the API, from the model's call until its completion has
  // applied the snapshot.
  void refresh();

 private:
  std::filesystem::path dir_;
  std::shared_ptr<CannedApi> api_;
  std::unique_ptr<AppModel> model_;
};

} // namespace tdw::app::bench
