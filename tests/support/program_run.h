#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tdw::test {

// How a program run to its end went: its exit status (128 + the signal when
// a signal ended it) and everything it wrote.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Where a started program runs: in this process's session and process
// group, or in a session of its own (setsid), where nothing that befalls
// this process's group reaches it. A stopped program needs its own: when the
// shell that started the tests ends, the group it leaves behind is orphaned,
// and the kernel sends its stopped members SIGHUP and SIGCONT.
enum class Session { Shared, Own };

// Starts `program` with `args` and exactly the environment `env`, plus this
// process's sanitizer settings, reading nothing, its output going to the
// files `out` and `err`; does not wait for it. The process id, -1 when it
// could not be started.
pid_t start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::vector<std::string> env, const std::filesystem::path& out, const std::filesystem::path& err,
                    Session session = Session::Shared);

// Runs `program` with `args` and exactly the environment `env`, plus this
// process's sanitizer settings, reading nothing. Its output goes through
// files in `scratch`. A program still running after `limit` is killed.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::vector<std::string> env, const std::filesystem::path& scratch,
                       std::chrono::seconds limit = std::chrono::seconds(60));

} // namespace tdw::test
