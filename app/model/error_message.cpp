#include "model/error_message.h"

#include "tidewell/errors.h"

namespace tdw::app {

std::string errorMessage(const std::exception& error) {
  if (const auto* core = dynamic_cast<const bindings::CoreError*>(&error)) return core->message();
  return error.what();
}

std::string errorMessage(const std::exception_ptr& error) {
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
