// The start-up check against stand-ins for the core: another contract version
// or one checksum that differs stops the process at the first call, before
// anything else reaches the core. Each case runs in a fresh process, where
// the check has not run yet.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "buffers.h"
#include "core_functions.h"
#include "fatal.h"
#include "ffi/foreign_delegate.h"
#include "vnc_delegate_table.h"

namespace tdw::bindings::testing {
namespace {

class StartupCheckDeathTest : public ::testing::Test {
 protected:
  // The check runs once per process: each case starts a process of its own.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // The linked core, except where a case changes it.
  CoreFunctions table_ = linked_core_functions();
};

// Any call into the core runs the check first.
void first_call() { deallocate(lower_text("x")); }

TEST_F(StartupCheckDeathTest, OtherContractVersionStopsBeforeAnyChecksumIsAsked) {
  table_.contract_version = [] { return 29u; };
  table_.checksum_method_core_connect = []() -> std::uint16_t { fatal("a checksum was asked"); };
  EXPECT_DEATH(
      {
        set_core_functions_for_test(&table_);
        first_call();
      },
      "contract version of the core library does not match these bindings. Clean and rebuild");
}

TEST_F(StartupCheckDeathTest, OneChecksumThatDiffersStopsWithoutRegistering) {
  table_.init_callback_vtable_vncdelegate = [](const TidewellCoreVncDelegateVTable*) {
    fatal("the callback table was registered");
  };
  const auto expect_stop = [this] {
    EXPECT_DEATH(
        {
          set_core_functions_for_test(&table_);
          first_call();
        },
        "API checksums of the core library do not match these bindings. Clean and rebuild");
  };
  // The last of the core's operations, the receiver's event, the last constructor.
  const auto linked = linked_core_functions();
  table_.checksum_method_core_version = [] { return std::uint16_t{1}; };
  expect_stop();
  table_.checksum_method_core_version = linked.checksum_method_core_version;
  table_.checksum_method_vncdelegate_on_event = [] { return std::uint16_t{1}; };
  expect_stop();
  table_.checksum_method_vncdelegate_on_event = linked.checksum_method_vncdelegate_on_event;
  table_.checksum_constructor_vncsession_new = [] { return std::uint16_t{1}; };
  expect_stop();
}

std::atomic<int> g_version_asked{0};
std::atomic<int> g_registered{0};

TEST_F(StartupCheckDeathTest, ConcurrentFirstCallsShareOneCheckAndOneRegistration) {
  table_.contract_version = [] {
    ++g_version_asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return linked_core_functions().contract_version();
  };
  table_.init_callback_vtable_vncdelegate = [](const TidewellCoreVncDelegateVTable* vtable) {
    ++g_registered;
    linked_core_functions().init_callback_vtable_vncdelegate(vtable);
  };
  EXPECT_EXIT(
      {
        set_core_functions_for_test(&table_);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) threads.emplace_back([] { first_call(); });
        for (auto& t : threads) t.join();
        first_call();
        const bool once = g_version_asked == 1 && g_registered == 1 &&
                          ffi::callback_table() == &vnc_delegate_callback_table();
        std::exit(once ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tdw::bindings::testing
