// Libraries opened when a feature first needs them: a missing library or
// function is an error that names it, and the keyring's failure to load
// libsecret is a Keychain error.

#include "error.h"
#include "keychain/libsecret.h"
#include "os/shared_library.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace tdw {
namespace {

// Runs a loader and returns the text of the LibraryError it throws, or "(kein Fehler)" when it
// throws nothing, so tests compare messages as plain strings. Exceptions of other types propagate.
std::string error_of(void (*load)()) {
  try {
    load();
  } catch (const os::LibraryError& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(SharedLibrary, LoadsFunctionsWithTheirDeclaredTypes) {
  const os::SharedLibrary zlib("libz.so.1");
  // The function type comes from zlib's own declaration, so calling the loaded pointer must give
  // the same version string as the linked zlib.
  const auto version = zlib.function<decltype(&zlibVersion)>("zlibVersion");
  EXPECT_STREQ(version(), zlibVersion());
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamed) {
  // The message is the German prefix followed by the dynamic loader's own text.
  EXPECT_EQ(error_of([] { os::SharedLibrary("libtidewell-missing.so.7"); }),
            "Bibliothek nicht ladbar: libtidewell-missing.so.7: cannot open shared object file: No such file "
            "or directory");
  const std::string missing_function = error_of([] {
    const os::SharedLibrary zlib("libz.so.1");
    (void)zlib.function<void (*)()>("tdw_no_such_function");
  });
  // Only the prefix is checked; the rest is the loader's text and is not pinned.
  EXPECT_TRUE(missing_function.starts_with("Funktion tdw_no_such_function fehlt in libz.so.1: ")) << missing_function;
}

TEST(SharedLibrary, WithoutLibsecretTheKeychainSaysWhy) {
  try {
    (void)keychain::load_libsecret("libtidewell-missing.so.7");
    FAIL() << "loaded";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Keychain);
    EXPECT_EQ(e.detail(),
              "Bibliothek nicht ladbar: libtidewell-missing.so.7: cannot open shared object file: No such file or "
              "directory");
  }
  // With the real soname, the needed entry points resolve to non-null pointers.
  const keychain::LibSecret api = keychain::load_libsecret(keychain::kLibSecretSoname);
  EXPECT_NE(api.service_get_sync, nullptr);
  EXPECT_NE(api.list_free_full, nullptr);
}

} // namespace
} // namespace tdw
