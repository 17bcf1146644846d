#pragma once

// Arguments of an export. Each holder takes over what the caller handed in as
// soon as it is built, so that every buffer is released whatever happens
// later, and reads the value on lift(); a value that cannot be read raises
// ArgError with the argument's name.

#include <cstdint>
#include <string>

#include "ffi/buffer.h"
#include "ffi/call_frame.h"
#include "ffi/codec.h"

namespace tdw::ffi {

// A whole text: its bytes are taken as they are.
class TextArg {
 public:
  explicit TextArg(TidewellCoreBuffer buffer) noexcept : buffer_(buffer) {}
  std::string lift(const char*) const { return buffer_.text(); }

 private:
  OwnedBuffer buffer_;
};

class BoolArg {
 public:
  explicit BoolArg(std::int8_t byte) noexcept : byte_(byte) {}
  bool lift(const char* name) const {
    if (byte_ != 0 && byte_ != 1) throw ArgError(name, "unexpected byte for Boolean");
    return byte_ == 1;
  }

 private:
  std::int8_t byte_;
};

template <class I>
class IntArg {
 public:
  explicit IntArg(I value) noexcept : value_(value) {}
  I lift(const char*) const { return value_; }

 private:
  I value_;
};

// One encoded value that must use up its buffer.
template <class T>
class BufArg {
 public:
  explicit BufArg(TidewellCoreBuffer buffer) noexcept : buffer_(buffer) {}
  T lift(const char* name) const {
    auto bytes = buffer_.bytes();
    try {
      return read_whole<T>(bytes);
    } catch (const ReadError& e) {
      throw ArgError(name, e.what());
    }
  }

 private:
  OwnedBuffer buffer_;
};

} // namespace tdw::ffi

// Expansion helpers for the argument lists of the interface table.
#define TDW_FFI_HOLDER_TEXT(type) ::tdw::ffi::TextArg
#define TDW_FFI_HOLDER_BOOL(type) ::tdw::ffi::BoolArg
#define TDW_FFI_HOLDER_INT(type) ::tdw::ffi::IntArg<type>
#define TDW_FFI_HOLDER_BUF(type) ::tdw::ffi::BufArg<::tdw::wire::type>
// Takes the argument over.
#define TDW_FFI_TAKE(cls, type, name) TDW_FFI_HOLDER_##cls(type) name##_in{name};
// Reads it.
#define TDW_FFI_LIFT(cls, type, name) auto name##_v = name##_in.lift(#name);
// ", value" in a call.
#define TDW_FFI_PASS(cls, type, name) , std::move(name##_v)
// ", name_v = value" in a capture list.
#define TDW_FFI_CAPTURE(cls, type, name) , name##_v = std::move(name##_v)
