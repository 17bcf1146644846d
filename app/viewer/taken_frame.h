#pragma once

// Taking one frame from a session where the pictures are worked on (see
// picture_worker.h), together with the memory for a picture larger than any
// before. Running short of memory for either is the end of the session: what
// is taken then carries the reason instead.

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>

#include "tidewell/vnc.h"
#include "tidewell/vnc_session.h"
#include "viewer/picture_memory.h"

namespace tdw::app {

namespace bn = tdw::bindings;

struct TakenFrame {
  // The rectangle changed since the last frame, if any.
  std::optional<bn::FrameUpdate> frame;
  // Memory for a picture of more than the pixels known before, if made.
  std::shared_ptr<PictureMemory> memory;
  // Why the session ends: no memory for the frame or for its picture
  // ("Nicht genug Speicher für einen Bildschirm von 7680 × 4320").
  std::optional<QString> failure;
};

// Takes the frame from `session`. When the largest screen the session has
// announced (`announced` pixels) is larger than the memory the picture has
// (`known` pixels), memory for it is made while the frame is taken, so that
// a server switching between sizes gets its memory made once; when that
// fails, or the frame's screen is larger still, memory for the frame's
// screen alone.
TakenFrame takeFrameFrom(bn::VncSessionApi& session, std::size_t announced, std::size_t known);

} // namespace tdw::app
