#pragma once

// The records of a built-in viewer session (tidewell_core/vnc.h): its
// configuration with the core's defaults, statistics, frame hand-over and
// events.

#include "tidewell/frame_pixels.h"
#include "tidewell/hash.h"
#include "tidewell_core/vnc.h"

namespace tdw::bindings {

using tdw::vnc::VncConfig;
using tdw::vnc::VncStats;
// The rectangle changed since the last take_frame. Its pixels stay in the
// core's buffer, which they own (see FramePixels).
using FrameUpdate = tdw::vnc::BasicFrameUpdate<FramePixels>;
namespace event {
using tdw::vnc::events::Connected;
using tdw::vnc::events::Resized;
using tdw::vnc::events::FrameReady;
using tdw::vnc::events::Cursor;
using tdw::vnc::events::Clipboard;
using tdw::vnc::events::Bell;
using tdw::vnc::events::CredentialsRequired;
using tdw::vnc::events::Disconnected;
using tdw::vnc::events::Blocked;
} // namespace event
using tdw::vnc::VncEvent;

} // namespace tdw::bindings

TDW_BINDINGS_HASHABLE(tdw::bindings::VncConfig)
TDW_BINDINGS_HASHABLE(tdw::bindings::VncStats)
TDW_BINDINGS_HASHABLE(tdw::bindings::FrameUpdate)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Connected)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Resized)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::FrameReady)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Cursor)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Clipboard)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Bell)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::CredentialsRequired)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Disconnected)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Blocked)
