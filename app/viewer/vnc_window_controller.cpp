#include "viewer/vnc_window_controller.h"

namespace tdw::app {

void VncWindowController::open(const std::string&, const std::string&, std::uint16_t,
                               const std::optional<std::string>&, const std::optional<std::string>&,
                               const std::string&) {}

} // namespace tdw::app
