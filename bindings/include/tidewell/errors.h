#pragma once

// The two errors a call into the core can raise: CoreError, the failure the
// core reports for an operation, and BoundaryFault, raised by the bindings
// when the interface contract itself is broken (a malformed buffer, an
// unexpected call status, an internal fault of the core). For either,
// what() is the text to show the user.

#include <cstdint>
#include <exception>
#include <string>

#include "tidewell_core/enums.h"

namespace tdw::bindings {

// The kinds of a core error, in the order in which the core API numbers them from 1.
using tdw::ErrorKind;

class CoreError : public std::exception {
 public:
  CoreError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind() const noexcept { return kind_; }
  // The complete display text, the kind's prefix included ("Headscale-API: …").
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const CoreError& other) const noexcept {
    return kind_ == other.kind_ && message_ == other.message_;
  }

 private:
  ErrorKind kind_;
  std::string message_;
};

class BoundaryFault : public std::exception {
 public:
  enum class Kind : std::uint8_t {
    BufferOverflow,           // a read would pass the end of the buffer
    IncompleteData,           // bytes are left after the value
    UnexpectedOptionalTag,    // an optional's tag byte is neither 0 nor 1
    UnexpectedEnumCase,       // a tag names no case of its enumeration
    UnexpectedCallStatusCode, // a call status code above 3
    UnexpectedCallError,      // status 1 from a call that declares no error
    UnexpectedStaleHandle,    // a handle is not in its handle map
    CorePanic,                // status 2: an internal fault of the core
  };

  explicit BoundaryFault(Kind kind);
  // An internal fault of the core with its message; an empty one gets a fixed text.
  static BoundaryFault core_panic(std::string message);

  Kind kind() const noexcept { return kind_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  BoundaryFault(Kind kind, std::string description)
      : kind_(kind), description_(std::move(description)) {}

  Kind kind_;
  std::string description_;
};

} // namespace tdw::bindings
