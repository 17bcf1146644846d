#pragma once

// A Core handle over a strict mock engine, made through the constructor
// export; released (and the mock checked for leaks) at the end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ffi/factories.h"
#include "ffi_test_util.h"
#include "support/mock_core_service.h"

namespace tdw::ffi::testing {

class CoreFixture : public ::testing::Test {
 protected:
  using Mock = tdw::testing::StrictMockCoreService;

  void SetUp() override {
    // The deleter marks the end of the engine's destruction, which may happen
    // on a pool thread when a task outlives its future.
    auto gone = gone_;
    std::shared_ptr<CoreService> engine(new Mock(), [gone](CoreService* p) {
      delete p;
      gone->store(true);
    });
    mock_ = static_cast<Mock*>(engine.get());
    set_core_factory_for_test([engine](std::string, std::string, std::optional<std::string>) mutable {
      return std::exchange(engine, nullptr);
    });
    auto status = fresh_status();
    handle_ = tidewell_core_fn_constructor_core_new(arg_text("/cfg"), arg_text("/cache"),
                                                   arg_value(std::optional<std::string>{}), &status);
    ASSERT_EQ(status.code, 0);
    ASSERT_NE(handle_, 0u);
  }

  void TearDown() override {
    if (handle_ != 0) {
      auto status = fresh_status();
      tidewell_core_fn_free_core(handle_, &status);
    }
    set_core_factory_for_test(nullptr);
    // Every reference handed to a call or a future has been released; a task
    // that outlived its future lets go of the engine when it ends.
    for (int i = 0; i < 1000 && !*gone_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(*gone_);
  }

  // A reference for one call, as the other side clones it.
  std::uint64_t ref() {
    auto status = fresh_status();
    return tidewell_core_fn_clone_core(handle_, &status);
  }

  Mock& mock() { return *mock_; }

  std::uint64_t handle_ = 0;
  Mock* mock_ = nullptr;
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tdw::ffi::testing
