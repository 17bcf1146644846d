/*
 * Maps a caught failure to user text by checking its dynamic type in a fixed order: core errors,
 * then a system_error of the system or generic category, then bad_alloc, else what(). The
 * exception_ptr overload rethrows and dispatches here.
 */
#include "model/error_message.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "system_errors/error_text.h"
#include "tidewell/errors.h"

namespace tdw::app {

std::string errorMessage(const std::exception& error) {
  if (const auto* core = dynamic_cast<const bindings::CoreError*>(&error)) return core->message();
  // The system's and the library's own descriptions are English.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_category& category = system->code().category();
    // A system_error of any other category falls through to what().
    if (category == std::system_category() || category == std::generic_category()) {
      return system_errors::describe_with_code(system->code().value());
    }
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return system_errors::describe(ENOMEM);
  return error.what();
}

std::string errorMessage(const std::exception_ptr& error) {
  // A null pointer and a thrown value not derived from std::exception get the same generic text.
  if (!error) return "Unbekannter Fehler";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorMessage(e);
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

} // namespace tdw::app
