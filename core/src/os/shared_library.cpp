/*
 * Wraps dlopen and dlsym and turns each failure into a LibraryError with the loader's text.
 */
#include "os/shared_library.h"

#include <dlfcn.h>

namespace tdw::os {
namespace {

std::string loader_reason() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unbekannter Grund";
}

} // namespace

SharedLibrary::SharedLibrary(const std::string& soname) : soname_(soname) {
  // RTLD_NOW binds every symbol at once, so an unresolvable one fails here rather than on a later
  // call.
  handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) throw LibraryError("Bibliothek nicht ladbar: " + loader_reason());
}

void* SharedLibrary::address(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) {
    throw LibraryError("Funktion " + std::string(name) + " fehlt in " + soname_ + ": " + loader_reason());
  }
  return address;
}

} // namespace tdw::os
