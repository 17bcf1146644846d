// A stand-in for the engine's entry point, in effect only while the engine
// is not linked in: it is weak, so the real definition takes its place
// wherever that is present.

#include "core_service.h"
#include "error.h"

namespace tdw {

[[gnu::weak]] std::shared_ptr<CoreService> make_core(std::string, std::string,
                                                     std::optional<std::string>) {
  throw CoreError::config("Der Kern ist in diesem Build nicht enthalten");
}

} // namespace tdw
