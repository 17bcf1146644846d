#pragma once

// The callers that the tests run tdw under as ssh's askpass program: the
// stand-in for ssh (ssh_stand_in.cpp), copied under a program name, and
// this test process in the place of the key copy's named process,
// ssh-copy-id's shell, named in the environment as the launch script names
// it. An ssh that the test starts is then the launch's ssh, the only one
// that gets the stored password. A connect names ssh itself; its tests run
// the launch script that the core writes (launchs_ssh_test.cpp).

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/build_paths.h"
#include "support/process_state.h"

namespace tdw::test {

// TDW_ASKPASS_LAUNCH naming this test process, by its id and start time,
// as the key copy's.
inline std::string this_test_as_launch() {
  return "TDW_ASKPASS_LAUNCH=" + std::to_string(::getpid()) + " " + process_start(::getpid()) + " ssh-copy-id";
}

// The stand-in for ssh as `folder`/`name`, copied there once.
inline std::filesystem::path stand_in_named(const std::filesystem::path& folder, const std::string& name = "ssh") {
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / name;
  if (!std::filesystem::exists(program)) std::filesystem::copy_file(ssh_stand_in(), program);
  return program;
}

} // namespace tdw::test
