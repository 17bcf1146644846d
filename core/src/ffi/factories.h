#pragma once

// Where the exports get their engine and their viewer sessions from. Tests
// install fakes here; an empty factory restores the real one.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core_service.h"
#include "ffi/viewer_session.h"
#include "vnc/session_types.h"

namespace tdw::ffi {

using CoreFactory = std::function<std::shared_ptr<CoreService>(
    std::string config_dir, std::string cache_dir, std::optional<std::string> helper_path)>;
using VncSessionFactory = std::function<std::shared_ptr<ViewerSession>(
    vnc::VncConfig config, std::shared_ptr<vnc::VncDelegate> delegate)>;

void set_core_factory_for_test(CoreFactory factory);
void set_vnc_session_factory_for_test(VncSessionFactory factory);

std::shared_ptr<CoreService> create_core(std::string config_dir, std::string cache_dir,
                                         std::optional<std::string> helper_path);
std::shared_ptr<ViewerSession> create_vnc_session(vnc::VncConfig config,
                                                    std::shared_ptr<vnc::VncDelegate> delegate);

} // namespace tdw::ffi
