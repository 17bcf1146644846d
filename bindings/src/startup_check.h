#pragma once

// The check that the core library was built for the same interface as these
// bindings: the contract version and every constructor's and operation's
// checksum. It stands at the head of every call into the core.

namespace tdw::bindings {

// Runs the check on the first use in the process (concurrent first callers
// wait for that one run) and, when it passes, registers the viewer's callback
// table with the core. Returns when the core matches; stops the process
// otherwise.
void ensure_core_initialized() noexcept;

} // namespace tdw::bindings
