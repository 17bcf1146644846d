/*
 * Builds what guarded writes into a call status when a call fails. A CoreError becomes code 1 with
 * its lowered bytes, and any other exception becomes code 2 with its text. ArgError names the
 * argument that could not be read.
 */
#include "ffi/call_frame.h"

#include "ffi/buffer.h"
#include "ffi/wire.h"

namespace tdw::ffi {

ArgError::ArgError(std::string_view name, std::string_view reader_text)
    : text_("Failed to convert arg '" + std::string(name) + "':\n" + std::string(reader_text)) {}

std::string fault_text(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const Fault& f) {
    return f.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown panic!";
  }
}

TidewellCoreBuffer lower_error(const CoreError& error) { return lower(error); }

void report_error(TidewellCoreCallStatus* status, const CoreError& error) noexcept {
  // With no status, the failure is dropped.
  if (status == nullptr) return;
  try {
    // error_buf is set before the code: if lowering throws, only code 2 is written.
    status->error_buf = lower_error(error);
    status->code = kStatusError;
  } catch (...) {
    status->code = kStatusUnexpected;
  }
}

void report_fault(TidewellCoreCallStatus* status, const std::exception_ptr& fault) noexcept {
  if (status == nullptr) return;
  // The code is set first, so a failed copy of the text still leaves code 2.
  status->code = kStatusUnexpected;
  try {
    status->error_buf = copy_to_buffer(fault_text(fault));
  } catch (...) {
  }
}

} // namespace tdw::ffi
