/*
 * Turns a core call's status into a return or an exception, and stops the process when a step that
 * cannot fail throws.
 */
#include "call_status.h"

#include "buffers.h"
#include "record_layout.h"

namespace tdw::bindings {

void check_call_status(TidewellCoreCallStatus& status, ErrorHandling handling) {
  switch (status.code) {
    case 0:
      return;
    case 1:
      // With no error type expected, status 1 gives the error buffer back unread, then raises the
      // fault.
      if (handling == ErrorHandling::CoreError) throw lift<CoreError>(status.error_buf);
      deallocate(status.error_buf);
      throw BoundaryFault(BoundaryFault::Kind::UnexpectedCallError);
    case 2: {
      // The OwnedBuffer gives the message buffer back as the throw leaves this scope; an empty
      // message gives the default CorePanic description.
      const OwnedBuffer message(status.error_buf);
      throw BoundaryFault::core_panic(message.has_data() ? decode_utf8_lossy(message.bytes())
                                                         : std::string());
    }
    case 3:
      fatal("Cancellation not supported yet");
    default:
      throw BoundaryFault(BoundaryFault::Kind::UnexpectedCallStatusCode);
  }
}

void fatal_failure(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    fatal(std::string("a call into the core that cannot fail failed: ") + e.what());
  } catch (...) {
    fatal("a call into the core that cannot fail failed");
  }
}

} // namespace tdw::bindings
