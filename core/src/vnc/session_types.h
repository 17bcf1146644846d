#pragma once

// The session's records (tidewell_core/vnc.h) and the viewer's receiver.

#include <cstdint>
#include <optional>

#include "tidewell_core/vnc.h"

namespace tdw::vnc {

// The viewer's receiver. on_event is called on the session's core thread,
// one event at a time and in order; the session reads nothing further from
// the server until it returns.
class VncDelegate {
public:
  virtual ~VncDelegate() = default;
  virtual void on_event(VncEvent event) = 0;
  // A new handle of the core API's other side for this same receiver, to hand
  // it back there; none for a receiver of the core's own.
  virtual std::optional<std::uint64_t> foreign_handle() { return std::nullopt; }
};

} // namespace tdw::vnc
