// The climb from tdw's caller to the launch over a table of processes, for
// what only a race shows: an id that goes to another process between two of
// tdw's reads, and tdw's caller that ends while tdw looks. The launch (100)
// runs a shell (200), which runs ssh (300), tdw's caller, as ssh-copy-id's
// shell does; the real processes are the launch tests' (launchs_ssh_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ssh_processes.h"

namespace tdw::helper::ssh_processes {
namespace {

// A process as tdw reads it in turn: its stat for each read (the last one
// for every read after), and its program.
struct Process {
  std::vector<ProcessStat> stats;
  std::optional<std::string> program;
};

class ProcessTable final : public ProcessReader {
 public:
  ProcessTable(std::map<pid_t, Process> processes, pid_t own_parent)
      : processes_(std::move(processes)), own_parent_(own_parent) {}

  std::optional<ProcessStat> stat(pid_t pid) const override {
    const auto found = processes_.find(pid);
    if (found == processes_.end() || found->second.stats.empty()) return std::nullopt;
    const std::vector<ProcessStat>& stats = found->second.stats;
    return stats[std::min(reads_[pid]++, stats.size() - 1)];
  }
  std::optional<std::string> program(pid_t pid) const override {
    const auto found = processes_.find(pid);
    return found == processes_.end() ? std::nullopt : found->second.program;
  }
  pid_t own_parent() const override { return own_parent_; }

 private:
  std::map<pid_t, Process> processes_;
  pid_t own_parent_;
  mutable std::map<pid_t, std::size_t> reads_;
};

constexpr LaunchProcess kLaunch{100, 1000};
const Process kLaunchItself{{{50, 1000}}, "/usr/bin/zsh"};
const Process kCaller{{{200, 1100}}, "/usr/bin/ssh"};

TEST(ClimbToTheLaunch, WhatOnlyARaceShowsAnswersNo) {
  const struct {
    const char* name;
    Process between; // 200
    pid_t own_parent;
    bool shown;
  } cases[] = {
      {"the launch's ssh behind a shell", {{{100, 1050}}, "/bin/sh"}, 300, true},
      // The shell ended after tdw read its child, and its id went to a
      // process that started later.
      {"a parent that started after its child", {{{100, 1200}}, "/bin/sh"}, 300, false},
      // An ssh between (a jump host's caller's parent) ended after tdw read
      // its line, and the program read is that of the process that took its
      // id over.
      {"a parent that ended while its program was read", {{{100, 1050}, {100, 1300}}, "/bin/sh"}, 300, false},
      {"a parent whose parent changed meanwhile", {{{100, 1050}, {1, 1050}}, "/bin/sh"}, 300, false},
      // tdw's caller ended and tdw went to another parent: the line read may
      // be that of a process that took the caller's id over.
      {"tdw's caller ended while tdw looked", {{{100, 1050}}, "/bin/sh"}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessTable table({{100, kLaunchItself}, {200, c.between}, {300, kCaller}}, c.own_parent);
    EXPECT_EQ(is_the_launchs_ssh(300, kLaunch, table), c.shown);
  }
}

// Two shells that started in the same tick as the caller, each the other's
// parent as the table reads them: the climb ends, without the launch.
TEST(ClimbToTheLaunch, ALineOfParentsThatGoesRoundEnds) {
  const ProcessTable table(
      {{100, kLaunchItself}, {200, {{{250, 1100}}, "/bin/sh"}}, {250, {{{200, 1100}}, "/bin/sh"}}, {300, kCaller}},
      300);
  EXPECT_FALSE(is_the_launchs_ssh(300, kLaunch, table));
}

} // namespace
} // namespace tdw::helper::ssh_processes
