/*
 * Decides where create_core and create_vnc_session get their objects: from a factory installed by
 * the test setters when it is non-empty, otherwise from make_core or start_viewer_session. Both
 * installed factories sit in globals behind one mutex. Each create call copies the current factory
 * under the lock and calls the copy with the lock released, so a setter running at the same time
 * does not change a call already in progress. A null result becomes std::logic_error.
 */
#include "ffi/factories.h"

#include <mutex>
#include <stdexcept>

namespace tdw::ffi {
namespace {

std::mutex g_mutex;
CoreFactory g_core_factory;
VncSessionFactory g_vnc_factory;

// Returns a copy so that the factory itself runs without the lock held.
template <class F>
F current(const F& installed) {
  std::lock_guard lock(g_mutex);
  return installed;
}

} // namespace

void set_core_factory_for_test(CoreFactory factory) {
  std::lock_guard lock(g_mutex);
  g_core_factory = std::move(factory);
}

void set_vnc_session_factory_for_test(VncSessionFactory factory) {
  std::lock_guard lock(g_mutex);
  g_vnc_factory = std::move(factory);
}

std::shared_ptr<CoreService> create_core(std::string config_dir, std::string cache_dir,
                                         std::optional<std::string> helper_path) {
  const CoreFactory factory = current(g_core_factory);
  auto core = factory ? factory(std::move(config_dir), std::move(cache_dir), std::move(helper_path))
                      : make_core(std::move(config_dir), std::move(cache_dir), std::move(helper_path));
  if (!core) throw std::logic_error("no engine was created");
  return core;
}

std::shared_ptr<ViewerSession> create_vnc_session(vnc::VncConfig config,
                                                    std::shared_ptr<vnc::VncDelegate> delegate) {
  const VncSessionFactory factory = current(g_vnc_factory);
  auto session = factory ? factory(std::move(config), std::move(delegate))
                         : start_viewer_session(std::move(config), std::move(delegate));
  if (!session) throw std::logic_error("no viewer session was created");
  return session;
}

} // namespace tdw::ffi
