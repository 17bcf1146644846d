#pragma once

#include <memory>

#include "vnc/session_shared.h"
#include "vnc/session_types.h"
#include "vnc/writer_channel.h"

namespace tdw::vnc {

// Starts the session task on the session's strand: connect (8 s), handshake
// (15 s), pixel format, encodings, first full update request, `connected`,
// the writer coroutine and the server-message loop, and at the end exactly
// one final report. Never fails; its outcome is told through events.
void start_session_task(VncConfig config, std::shared_ptr<SessionShared> shared,
                        std::shared_ptr<WriterChannel> channel);

} // namespace tdw::vnc
