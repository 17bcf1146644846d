// The bindings linked the way the application links them: over the core's
// shared library. The start-up check passes against it, and creating the core
// either succeeds or fails with the core's own error.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core_functions.h"
#include "support/scratch_dir.h"
#include "tidewell/core.h"

namespace tdw::bindings::testing {
namespace {

std::string library_of(const void* function) {
  Dl_info info{};
  if (dladdr(function, &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).filename();
}

TEST(SharedLibrary, TheCoresFunctionsComeFromTheSharedLibrary) {
  const CoreFunctions& linked = linked_core_functions();
  EXPECT_EQ(library_of(reinterpret_cast<const void*>(linked.contract_version)),
            "libtidewell_core.so");
  EXPECT_EQ(library_of(reinterpret_cast<const void*>(linked.method_core_refresh)),
            "libtidewell_core.so");
}

TEST(SharedLibrary, CreatingTheCorePassesTheCheckAndGivesACoreOrItsError) {
  tdw::test::ScratchDir dir;
  try {
    auto core = Core::create((dir.path() / "config").string(), (dir.path() / "cache").string(),
                             std::nullopt);
    EXPECT_FALSE(core->version().empty());
    const Settings settings = core->settings();
    core->save_settings(settings);
    EXPECT_EQ(core->settings(), settings);
  } catch (const CoreError& e) {
    // A build without the engine says so as a Config error.
    EXPECT_EQ(e.kind(), ErrorKind::Config) << e.what();
    EXPECT_NE(std::string(e.what()), "");
  }
}

} // namespace
} // namespace tdw::bindings::testing
