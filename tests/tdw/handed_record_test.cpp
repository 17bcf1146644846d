// What tdw says before a question follows from what it handed the same ssh
// before: one ssh (the stand-in, on a pseudo-terminal the test holds, which
// runs it as the launch's ssh: askpass_callers.h) asks its questions in
// turn, as a server's would come, and the user answers in the terminal.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "askpass/askpass.h"
#include "askpass_callers.h"
#include "support/build_paths.h"
#include "support/file_text.h"
#include "support/pty_program.h"
#include "support/scratch_dir.h"

namespace tdw::helper::handed_record {
namespace {

namespace fs = std::filesystem;

const std::string kStored = "gespeichert";
const std::string kSshPassword = "tdwuser@127.0.0.1's password: ";
const std::string kPamPassword = "(tdwuser@127.0.0.1) Password: ";
const std::string kCode = "(tdwuser@127.0.0.1) Verification code: ";
const std::string kHostKey = "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
const std::string kTokenNotGood =
    "tdw: Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5\r\n"
    "     Minuten abgelaufen, von einem anderen ssh verwendet oder unbekannt. tdw\r\n"
    "     fragt jetzt selbst nach dem Passwort für ssh.\r\n";

// One question of the ssh: what the screen shows for it, and what the user
// types (nothing where the stored password answers it).
struct Step {
  std::string question;
  std::string shown;
  std::string keys;
  bool echoed = false;
};

// The answers ssh got, in turn, from the stand-in's report.
std::vector<std::string> answers_in(const std::string& report) {
  std::vector<std::string> answers;
  const std::string mark = "tdw ended with status 0, answered: ";
  for (std::size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at)) {
    at += mark.size();
    answers.push_back(report.substr(at, report.find('\n', at) - at));
  }
  return answers;
}

TEST(OneSshInTurn, WhatTdwSaysFollowsFromWhatItGaveThisSsh) {
  const struct {
    const char* name;
    bool token_taken; // by another ssh, or expired
    std::vector<Step> steps;
    std::vector<std::string> answers;
  } sequences[] = {
      // The code typed wrong: the server starts again with the password,
      // which the token no longer gives, and ssh asks on.
      {"a one-time code mistyped once",
       false,
       {{kPamPassword, "", ""},
        {kCode,
         "tdw: Das gespeicherte Passwort ging an ssh; diese Frage des Servers stellt tdw\r\n     selbst.\r\n" + kCode,
         "000000"},
        {kPamPassword, kPamPassword, "getippt"},
        {kCode, kCode, "123456"}},
       {kStored, "000000", "getippt", "123456"}},
      {"the stored password refused, then the typed one",
       false,
       {{kSshPassword, "", ""},
        {kSshPassword,
         "tdw: Der Server hat das gespeicherte Passwort abgelehnt; ändern in Tidewell\r\n"
         "     unter „Zugangsdaten“. tdw fragt jetzt selbst nach dem Passwort für ssh.\r\n" +
             kSshPassword,
         "falsch"},
        {kSshPassword, kSshPassword, "richtig"}},
       {kStored, "falsch", "richtig"}},
      // The user's answer to a host key is no answer to the server.
      {"a token that was no longer good",
       true,
       {{kHostKey, kHostKey, "yes", true},
        {kSshPassword, kTokenNotGood + kSshPassword, "getippt"}},
       {"yes", "getippt"}},
      {"a password change",
       false,
       {{kPamPassword, "", ""},
        {"(tdwuser@127.0.0.1) You are required to change your password immediately (administrator enforced).\n"
         "Changing password for tdwuser.\nCurrent password: ",
         "tdw: Das gespeicherte Passwort ging an ssh; diese Frage des Servers stellt tdw\r\n     selbst.\r\n"
         "(tdwuser@127.0.0.1) You are required to change your password immediately\r\n"
         "  (administrator enforced).\r\n  Changing password for tdwuser.\r\n  Current password: ",
         "alt"},
        {"(tdwuser@127.0.0.1) New password: ", "(tdwuser@127.0.0.1) New password: ", "neu"},
        {"(tdwuser@127.0.0.1) Retype new password: ", "(tdwuser@127.0.0.1) Retype new password: ", "neu"}},
       {kStored, "alt", "neu", "neu"}},
      // This ssh never got the stored password: its first password
      // question says so, though a code was typed before; the next one,
      // after a password typed wrong, follows ssh's own line.
      {"a code asked first, the token no longer good",
       true,
       {{kCode, kCode, "123456"},
        {kPamPassword, kTokenNotGood + kPamPassword, "falsch"},
        {kPamPassword, kPamPassword, "richtig"}},
       {"123456", "falsch", "richtig"}},
      // The token stays for the password.
      {"a code asked first", false, {{kCode, kCode, "123456"}, {kPamPassword, "", ""}}, {"123456", kStored}},
  };
  const test::ScratchDir dir;
  askpass::Askpass broker;
  ASSERT_FALSE(broker.start(dir / "config"));
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    const std::string token = broker.register_password(kStored);
    if (sequence.token_taken) broker.take(token);
    const fs::path folder = dir / sequence.name;
    fs::create_directories(folder);
    fs::copy_file(test::ssh_stand_in(), folder / "ssh");
    std::vector<std::string> argv = {(folder / "ssh").string(), "--terminal", (folder / "tdw-err").string(),
                                     test::helper_program()};
    for (const Step& step : sequence.steps) argv.push_back(step.question);
    test::PtyProgram ssh(argv,
                         {"TDW_ASKPASS_SOCKET=" + broker.socket_path()->string(), "TDW_ASKPASS_TOKEN=" + token,
                          test::this_test_as_launch()},
                         folder / "report");
    ASSERT_TRUE(ssh.started());

    std::string screen;
    std::size_t seen = 0;
    for (const Step& step : sequence.steps) {
      if (step.keys.empty()) continue;
      seen = ssh.wait_for(step.shown, seen);
      ASSERT_NE(seen, std::string::npos) << ssh.screen() << test::file_text(folder / "report");
      ssh.type(step.keys + "\n");
      screen += step.shown + (step.echoed ? step.keys : "") + "\r\n";
    }
    EXPECT_EQ(ssh.wait_end(), 0) << test::file_text(folder / "report");
    EXPECT_EQ(ssh.screen(), screen);
    EXPECT_EQ(answers_in(test::file_text(folder / "report")), sequence.answers) << test::file_text(folder / "report");
    EXPECT_EQ(test::file_text(folder / "tdw-err"), "");
  }
  // The records name no answer, only whose it was, and only that of the
  // last ssh is left: each record written removes those of ssh processes
  // that have ended.
  std::vector<std::string> records;
  for (const auto& entry : fs::directory_iterator(broker.socket_path()->parent_path())) {
    if (!entry.path().filename().string().starts_with("tdw-ssh-")) continue;
    records.push_back(test::file_text(entry.path()));
  }
  EXPECT_EQ(records, std::vector<std::string>{"stored\n"});
}

// Records lie only in a folder that is the user's own and closed to others.
// Reached through a folder that others can read, the socket gets no record
// beside it, and tdw, which then knows nothing of what it handed this ssh,
// does not say that the server refused the stored password.
TEST(OneSshInTurn, NoRecordOutsideAPrivateFolder) {
  const test::ScratchDir dir;
  askpass::Askpass broker;
  ASSERT_FALSE(broker.start(dir / "config"));
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::create_symlink(*broker.socket_path(), shared / "socket");
  fs::copy_file(test::ssh_stand_in(), dir / "ssh");
  test::PtyProgram ssh({(dir / "ssh").string(), "--terminal", (dir / "tdw-err").string(), test::helper_program(),
                        kSshPassword, kSshPassword},
                       {"TDW_ASKPASS_SOCKET=" + (shared / "socket").string(),
                        "TDW_ASKPASS_TOKEN=" + broker.register_password(kStored), test::this_test_as_launch()},
                       dir / "report");
  ASSERT_TRUE(ssh.started());
  ASSERT_NE(ssh.wait_for(kTokenNotGood + kSshPassword), std::string::npos)
      << ssh.screen() << test::file_text(dir / "report");
  ssh.type("richtig\n");
  EXPECT_EQ(ssh.wait_end(), 0) << test::file_text(dir / "report");
  EXPECT_EQ(answers_in(test::file_text(dir / "report")), (std::vector<std::string>{kStored, "richtig"}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(shared)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"socket"});
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A record is this ssh's only where its name holds the ssh's process id and
// start time, and only a regular file is read, never through a link: put
// under the record's name while the ssh asks about a host key, none of
// these makes tdw say that the server refused the stored password, and tdw
// does not wait on a FIFO, neither where it reads the record nor where it
// writes it (through a temporary file beside it). The ssh's program name holds ") ", as the kernel
// shows it in /proc/PID/stat before the start time. The record tdw writes
// replaces what was put there; the records of ssh processes that are gone
// are removed, and those of live ones and every other file are kept.
TEST(OneSshInTurn, ARecordIsReadOnlyAsThisSshsOwn) {
  const struct {
    const char* name;
    // Puts something at `record` (this ssh's record) or beside it.
    std::function<void(const fs::path& record, const fs::path& earlier, const fs::path& scratch)> plant;
  } cases[] = {
      {"an earlier ssh's record, of the same process id",
       [](const fs::path&, const fs::path& earlier, const fs::path&) { std::ofstream(earlier) << "stored\n"; }},
      {"a link to a record",
       [](const fs::path& record, const fs::path&, const fs::path& scratch) {
         std::ofstream(scratch / "elsewhere") << "stored\n";
         fs::create_symlink(scratch / "elsewhere", record);
       }},
      {"a FIFO", [](const fs::path& record, const fs::path&, const fs::path&) { ::mkfifo(record.c_str(), 0600); }},
      {"a FIFO under the temporary name",
       [](const fs::path& record, const fs::path&, const fs::path&) {
         ::mkfifo((record.string() + ".new").c_str(), 0600);
       }},
  };
  const test::ScratchDir dir;
  askpass::Askpass broker;
  ASSERT_FALSE(broker.start(dir / "config"));
  const fs::path run = broker.socket_path()->parent_path();
  // A live process's record (this test's), and a name that only begins like one.
  const std::string live = "tdw-ssh-" + std::to_string(::getpid()) + "-" + test::process_start(::getpid());
  std::ofstream(run / live) << "typed\n";
  std::ofstream(run / "tdw-ssh-1-1x") << "stored\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = broker.register_password(kStored);
    broker.take(token);
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    fs::copy_file(test::ssh_stand_in(), folder / "ssh");
    fs::create_symlink("ssh", folder / "s) 1 2 3 4 5 6");
    test::PtyProgram ssh({(folder / "s) 1 2 3 4 5 6").string(), "--terminal", (folder / "tdw-err").string(),
                          test::helper_program(), kHostKey, kSshPassword},
                         {"TDW_ASKPASS_SOCKET=" + broker.socket_path()->string(), "TDW_ASKPASS_TOKEN=" + token,
                          test::this_test_as_launch()},
                         folder / "report");
    ASSERT_TRUE(ssh.started());
    const std::size_t asked = ssh.wait_for(kHostKey);
    ASSERT_NE(asked, std::string::npos) << ssh.screen();
    const std::string start = test::process_start(ssh.pid());
    ASSERT_FALSE(start.empty());
    const std::string own = "tdw-ssh-" + std::to_string(ssh.pid()) + "-" + start;
    const std::string earlier = "tdw-ssh-" + std::to_string(ssh.pid()) + "-" + std::to_string(std::stoull(start) - 1);
    c.plant(run / own, run / earlier, folder);
    ssh.type("yes\n");
    ASSERT_NE(ssh.wait_for(kTokenNotGood + kSshPassword, asked), std::string::npos)
        << ssh.screen() << test::file_text(folder / "report");
    ssh.type("richtig\n");
    EXPECT_EQ(ssh.wait_end(), 0) << test::file_text(folder / "report");
    EXPECT_EQ(answers_in(test::file_text(folder / "report")), (std::vector<std::string>{"yes", "richtig"}));
    EXPECT_EQ(names_in(run), (std::set<std::string>{broker.socket_path()->filename().string(), live, "tdw-ssh-1-1x",
                                                    own}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run / own)));
    EXPECT_EQ(test::file_text(run / own), "typed password-typed\n");
  }
}

} // namespace
} // namespace tdw::helper::handed_record
