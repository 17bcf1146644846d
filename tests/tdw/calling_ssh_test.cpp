// What tdw does to the ssh that runs it when it has no password to give
// (here: the broker refuses the token, and there is no terminal to ask in),
// with a stand-in for ssh that notes what tdw had written when the signal
// came. An ssh is ended, also one whose file was removed while it runs, and
// tdw's line saying so is out before the signal; a caller that is no ssh is
// left alone.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "askpass/askpass.h"
#include "support/build_paths.h"
#include "support/file_text.h"
#include "support/process_state.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace tdw::helper::calling_ssh {
namespace {

namespace fs = std::filesystem;

// Whether the process has ended (a zombie's files are closed too), waiting
// 10 seconds at most: tdw outlives the caller it ends.
bool has_ended(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    const char state = test::process_state(pid);
    if (state == '\0' || state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

const std::string kRefused = "tdw: Tidewell gibt für dieses Einmal-Token kein Passwort heraus (unbekannt, schon "
                             "verwendet oder abgelaufen), und ohne Terminal kann tdw nicht nach dem Passwort fragen";

TEST(CallerWithoutPassword, AnSshIsEndedOnlyOnceTdwsLineIsOut) {
  const test::ScratchDir dir;
  askpass::Askpass broker;
  ASSERT_FALSE(broker.start(dir / "config"));
  const std::vector<std::string> env = {"TDW_ASKPASS_SOCKET=" + broker.socket_path()->string(),
                                        "TDW_ASKPASS_TOKEN=0123456789abcdef0123456789abcdef"};
  const std::string ended = kRefused + "; ssh wird beendet, damit es kein leeres Passwort sendet.\n";
  const struct {
    const char* name;
    const char* file; // the caller's program file, in a folder of its own
    bool removed;     // removed while it runs
    std::string noted;
    int status;
    std::string said;
  } cases[] = {
      {"an ssh", "ssh", false, "SIGTERM; tdw had written: " + ended + "\n", 143, ended},
      {"an ssh whose file is gone", "ssh", true, "SIGTERM; tdw had written: " + ended + "\n", 143, ended},
      {"another program", "sshpass", false, "tdw ended with status 1\n", 0,
       kRefused + "; ssh kann jetzt ein leeres Passwort senden.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    fs::copy_file(test::ssh_stand_in(), folder / c.file);
    std::vector<std::string> args = {(folder / "tdw-err").string(), test::helper_program(),
                                     "tdwuser@127.0.0.1's password: "};
    if (c.removed) args.push_back("--remove-self");
    const test::ProgramRun caller = test::run_program(folder / c.file, args, env, folder);
    const std::size_t first_line = caller.out.find('\n');
    ASSERT_TRUE(caller.out.starts_with("tdw ") && first_line != std::string::npos) << caller.out << caller.err;
    EXPECT_EQ(caller.out.substr(first_line + 1), c.noted) << caller.err;
    EXPECT_EQ(caller.status, c.status) << caller.err;
    // All that tdw wrote, once it has ended.
    EXPECT_TRUE(has_ended(std::stoi(caller.out.substr(4, first_line - 4))));
    EXPECT_EQ(test::file_text(folder / "tdw-err"), c.said);
  }
}

} // namespace
} // namespace tdw::helper::calling_ssh
