// The built tdw's answer to a command line it cannot use: the word it names
// reaches the terminal without the control characters that would start a
// terminal command (a window title, a colour).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace tdw::helper {
namespace {

TEST(TdwCommandLine, AnEchoedWordLosesItsControlCharacters) {
  const test::ScratchDir dir;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      // ESC ] 2 ; … BEL sets the window title.
      {"an unknown command", {"bo\x1b]2;PWN\x07g"}, "tdw: Unbekannter Befehl „bo]2;PWNg“."},
      // ESC [ 31 m and the C1 CSI (U+009B) 31 m colour what follows.
      {"a word too many", {"ssh", "nas", "x\x1b[31my\xc2\x9b" "0mz"}, "tdw: Überzählige Angabe „x[31my0mz“."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProgramRun r = test::run_program(test::helper_program(), c.args, {}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line);
  }
}

} // namespace
} // namespace tdw::helper
