// Stand-ins for the engine's and the VNC client's entry points, in effect
// only while those are not linked in: both are weak, so the real definitions
// take their place wherever they are present.

#include <stdexcept>

#include "core_service.h"
#include "error.h"
#include "vnc/session_api.h"

namespace tdw {

[[gnu::weak]] std::shared_ptr<CoreService> make_core(std::string, std::string,
                                                     std::optional<std::string>) {
  throw CoreError::config("Der Kern ist in diesem Build nicht enthalten");
}

namespace vnc {

[[gnu::weak]] std::shared_ptr<VncSession> start_session(VncConfig, std::shared_ptr<VncDelegate>) {
  throw std::logic_error("the VNC client is not part of this build");
}

} // namespace vnc
} // namespace tdw
