#pragma once

// A shared library opened when a feature first needs it (the keyring, the
// JPEG decoder), so that a process that never uses the feature loads neither
// it nor what it depends on. Once open it stays loaded until the process
// ends: libraries that register GLib types cannot be unloaded safely.

#include <stdexcept>
#include <string>

namespace tdw::os {

// Why a library or one of its functions could not be loaded, in German,
// with the loader's own reason.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedLibrary {
 public:
  // Opens `soname` (e.g. "libsecret-1.so.0"); throws LibraryError.
  explicit SharedLibrary(const std::string& soname);

  // The function `name` from the library or the libraries it depends on, as
  // a pointer of the type its header declares; throws LibraryError.
  template <class Fn>
  Fn function(const char* name) const {
    return reinterpret_cast<Fn>(address(name));
  }

  // Fills `fn` with the function `name`, its type taken from the pointer.
  template <class Fn>
  void bind(Fn& fn, const char* name) const {
    fn = function<Fn>(name);
  }

 private:
  void* address(const char* name) const;

  std::string soname_;
  void* handle_;
};

} // namespace tdw::os
