// Which caller tdw shows to be the launch's ssh, over tables of processes:
// the connect's rule and the key copy's, and what only a race shows, an id
// that goes to another process between two of tdw's reads, and tdw's caller
// that ends while tdw looks; and a process's id in its own namespace, read
// from its status. The real processes are the launch tests'
// (launchs_ssh_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ssh_processes.h"

namespace tdw::helper::ssh_processes {
namespace {

using namespace std::string_literals;

// A process as tdw reads it in turn: its stat for each read (the last one
// for every read after), its program, its words and its id in its own
// namespace.
struct Process {
  std::vector<ProcessStat> stats;
  std::optional<std::string> program;
  std::optional<std::string> words = "x\0"s;
  std::optional<pid_t> innermost = 7; // none: its status has no NSpid line
};

class ProcessTable final : public ProcessReader {
 public:
  ProcessTable(std::map<pid_t, Process> processes, pid_t own_parent)
      : processes_(std::move(processes)), own_parent_(own_parent) {}

  std::optional<ProcessStat> stat(pid_t pid) const override {
    const Process* process = find(pid);
    if (!process || process->stats.empty()) return std::nullopt;
    return process->stats[std::min(reads_[pid]++, process->stats.size() - 1)];
  }
  std::optional<std::string> program(pid_t pid) const override {
    const Process* process = find(pid);
    return process ? process->program : std::nullopt;
  }
  std::optional<std::string> command_line(pid_t pid) const override {
    const Process* process = find(pid);
    return process ? process->words : std::nullopt;
  }
  std::optional<pid_t> innermost_id(pid_t pid) const override {
    const Process* process = find(pid);
    return process ? process->innermost : std::nullopt;
  }
  std::optional<pid_t> own_parent() const override { return own_parent_; }

 private:
  const Process* find(pid_t pid) const {
    const auto found = processes_.find(pid);
    return found == processes_.end() ? nullptr : &found->second;
  }

  std::map<pid_t, Process> processes_;
  pid_t own_parent_;
  mutable std::map<pid_t, std::size_t> reads_;
};

TEST(LaunchNamed, ByIdStartAndKind) {
  const struct {
    const char* text;
    std::optional<LaunchKind> kind; // none: not taken
  } cases[] = {
      {"300 1000", LaunchKind::Connect},
      {"300 1000 ssh-copy-id", LaunchKind::KeyCopy},
      {"300 1000 ssh", std::nullopt},
      {"300 1000  ssh-copy-id", std::nullopt},
      {"300 1000 ", std::nullopt},
      {"300", std::nullopt},
      {"0 1000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<LaunchProcess> launch = launch_process(c.text);
    ASSERT_EQ(launch.has_value(), c.kind.has_value());
    if (!launch) continue;
    EXPECT_EQ(launch->pid, 300);
    EXPECT_EQ(launch->start, 1000u);
    EXPECT_EQ(launch->kind, *c.kind);
  }
}

// A process's id in its own namespace is the last on its NSpid line, which
// numbers it from the namespace that /proc was mounted for inwards.
TEST(InnermostId, IsTheLastIdOfTheNspidLine) {
  const struct {
    const char* name;
    std::string status;
    std::optional<pid_t> id;
  } cases[] = {
      {"no namespace of its own", "Name:\tssh\nPid:\t4711\nNSpid:\t4711\nNSpgid:\t4711\n", 4711},
      {"its namespace's first", "Name:\tssh\nNSpid:\t4711\t1\nNSpgid:\t4711\t1\n", 1},
      {"nested namespaces", "Name:\tssh\nNSpid:\t4711\t12\t1\n", 1},
      {"nested, below the first", "NSpid:\t4711\t12\t3 \nNSsid:\t1\n", 3},
      {"no NSpid line", "Name:\tssh\nPid:\t4711\nNSpgid:\t4711\t1\n", std::nullopt},
      {"an NSpid line without a number", "Name:\tssh\nNSpid:\t\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(innermost_id_in(c.status), c.id);
  }
}

// A connect names the device's ssh itself (300), below the launch script
// (50). Nothing else gets the stored password, not even what the named
// process starts: a jump host's ssh (400), also one that started in the
// same clock tick, or an ssh that something of the user's ran in the named
// process before it became ssh.
TEST(TheConnectsSsh, IsTheNamedProcessItself) {
  constexpr LaunchProcess kLaunch{300, 1000, LaunchKind::Connect};
  const Process script{{{1, 900}}, "/usr/bin/zsh"};
  const Process device_ssh{{{50, 1000}}, "/usr/bin/ssh"};
  const struct {
    const char* name;
    Process named; // 300
    pid_t caller;
    pid_t own_parent;
    bool shown;
    Process other = {{{300, 1100}}, "/usr/bin/ssh"}; // 400
  } cases[] = {
      {"the device's ssh", device_ssh, 300, 300, true},
      {"its file replaced while it runs", {{{50, 1000}}, "/usr/bin/ssh (deleted)"}, 300, 300, true},
      {"a jump host's ssh that the device's ssh started", device_ssh, 400, 400, false},
      {"another id that started in the same tick", device_ssh, 400, 400, false, {{{300, 1000}}, "/usr/bin/ssh"}},
      {"an ssh started by the named shell", {{{50, 1000}}, "/usr/bin/zsh"}, 400, 400, false},
      {"the named process, not running ssh", {{{50, 1000}}, "/usr/bin/zsh"}, 300, 300, false},
      {"the named id with another start time", {{{50, 1001}}, "/usr/bin/ssh"}, 300, 300, false},
      {"tdw's caller ended while tdw looked", device_ssh, 300, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessTable table({{50, script}, {300, c.named}, {400, c.other}}, c.own_parent);
    EXPECT_EQ(is_the_launchs_ssh(c.caller, kLaunch, table), c.shown);
  }
}

// The key copy names ssh-copy-id's shell (100), which runs ssh (300), tdw's
// caller, from a subshell (200), a process of its own that runs its program
// with its words.
constexpr LaunchProcess kKeyCopy{100, 1000, LaunchKind::KeyCopy};
const std::string kCopyWords = "/bin/sh\0/usr/bin/ssh-copy-id\0-p\0002201\0devu@127.0.0.1\0"s;
const Process kKeyCopysShell{{{50, 1000}}, "/usr/bin/dash", kCopyWords};
const Process kCaller{{{200, 1100}}, "/usr/bin/ssh"};

TEST(ClimbToTheLaunch, TheKeyCopysSshIsRunByItsOwnProcessesOnly) {
  const Process subshell{{{100, 1050}}, "/usr/bin/dash", kCopyWords};
  const struct {
    const char* name;
    Process named;   // 100
    Process between; // 200
    bool shown;
    pid_t callers_parent = 200;
  } cases[] = {
      {"behind one of ssh-copy-id's subshells", kKeyCopysShell, subshell, true},
      // A script named ssh first on PATH, which ssh-copy-id ran, runs an
      // ssh of its own (to a bastion) before the device's.
      {"behind a script of the same shell", kKeyCopysShell,
       {{{100, 1050}}, "/usr/bin/dash", "/bin/sh\0/home/u/bin/ssh\0devu@127.0.0.1\0"s}, false},
      {"behind another program", kKeyCopysShell, {{{100, 1050}}, "/usr/bin/python3", kCopyWords}, false},
      {"behind an ssh", kKeyCopysShell, {{{100, 1050}}, "/usr/bin/ssh", kCopyWords}, false},
      {"behind a process whose words cannot be read", kKeyCopysShell,
       {{{100, 1050}}, "/usr/bin/dash", std::nullopt}, false},
      // The subshell that the launch names ran ssh in its own process,
      // which started a jump host's ssh.
      {"a named process that runs ssh", {{{50, 1000}}, "/usr/bin/ssh", kCopyWords}, subshell, false, 100},
      {"the caller right below the named process", kKeyCopysShell, subshell, true, 100},
      // Every orphan of its namespace goes to it, a detached jump host's
      // ssh too.
      {"a named process that is its namespace's first", {{{50, 1000}}, "/usr/bin/dash", kCopyWords, 1}, subshell,
       false},
      {"a named process whose status has no NSpid line", {{{50, 1000}}, "/usr/bin/dash", kCopyWords, std::nullopt},
       subshell, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Process caller{{{c.callers_parent, 1100}}, "/usr/bin/ssh"};
    const ProcessTable table({{100, c.named}, {200, c.between}, {300, caller}}, 300);
    EXPECT_EQ(is_the_launchs_ssh(300, kKeyCopy, table), c.shown);
  }
}

TEST(ClimbToTheLaunch, WhatOnlyARaceShowsAnswersNo) {
  const auto subshell = [](std::vector<ProcessStat> stats) {
    return Process{std::move(stats), "/usr/bin/dash", kCopyWords};
  };
  const struct {
    const char* name;
    Process between; // 200
    pid_t own_parent;
    bool shown;
  } cases[] = {
      {"the key copy's ssh behind its subshell", subshell({{100, 1050}}), 300, true},
      // The subshell ended after tdw read its child, and its id went to a
      // process that started later.
      {"a parent that started after its child", subshell({{100, 1200}}), 300, false},
      // The process between ended after tdw read its line, and the program
      // read is that of the process that took its id over.
      {"a parent that ended while its program was read", subshell({{100, 1050}, {100, 1300}}), 300, false},
      {"a parent whose parent changed meanwhile", subshell({{100, 1050}, {1, 1050}}), 300, false},
      // tdw's caller ended and tdw went to another parent: the line read may
      // be that of a process that took the caller's id over.
      {"tdw's caller ended while tdw looked", subshell({{100, 1050}}), 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessTable table({{100, kKeyCopysShell}, {200, c.between}, {300, kCaller}}, c.own_parent);
    EXPECT_EQ(is_the_launchs_ssh(300, kKeyCopy, table), c.shown);
  }
}

// Two subshells that started in the same tick as the caller, each the
// other's parent as the table reads them: the climb ends, without the
// launch.
TEST(ClimbToTheLaunch, ALineOfParentsThatGoesRoundEnds) {
  const ProcessTable table({{100, kKeyCopysShell},
                            {200, {{{250, 1100}}, "/usr/bin/dash", kCopyWords}},
                            {250, {{{200, 1100}}, "/usr/bin/dash", kCopyWords}},
                            {300, kCaller}},
                           300);
  EXPECT_FALSE(is_the_launchs_ssh(300, kKeyCopy, table));
}

} // namespace
} // namespace tdw::helper::ssh_processes
