/*
 * Gives each BoundaryFault kind its fixed description, and builds the fault for a core panic,
 * which carries the core's message when there is one.
 */
#include "tidewell/errors.h"

namespace tdw::bindings {
namespace {

// CorePanic breaks out of the switch, as any value outside the enumeration would, and both get the
// generic internal-fault text.
const char* description(BoundaryFault::Kind kind) {
  switch (kind) {
    case BoundaryFault::Kind::BufferOverflow:
      return "Reading the requested value would read past the end of the buffer";
    case BoundaryFault::Kind::IncompleteData:
      return "The buffer still has data after lifting its containing value";
    case BoundaryFault::Kind::UnexpectedOptionalTag:
      return "Unexpected optional tag; should be 0 or 1";
    case BoundaryFault::Kind::UnexpectedEnumCase:
      return "Raw enum value doesn't match any cases";
    case BoundaryFault::Kind::UnexpectedCallStatusCode:
      return "Unexpected call status code";
    case BoundaryFault::Kind::UnexpectedCallError:
      return "CALL_ERROR but no errorClass specified";
    case BoundaryFault::Kind::UnexpectedStaleHandle:
      return "The object in the handle map has been dropped already";
    case BoundaryFault::Kind::CorePanic:
      break;
  }
  return "The core failed with an internal fault";
}

} // namespace

BoundaryFault::BoundaryFault(Kind kind) : kind_(kind), description_(description(kind)) {}

BoundaryFault BoundaryFault::core_panic(std::string message) {
  // An empty message keeps the kind's default description rather than an empty text.
  if (message.empty()) return BoundaryFault(Kind::CorePanic);
  return BoundaryFault(Kind::CorePanic, std::move(message));
}

} // namespace tdw::bindings
