#pragma once

// A bindings Core over the real export layer with a strict mock engine behind
// it. At the end the Core is released and the engine must be gone: every
// reference that a call or a future took has been given back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "bindings_test_util.h"
#include "ffi/factories.h"
#include "support/mock_core_service.h"
#include "tidewell/core.h"

namespace tdw::bindings::testing {

class EngineFixture : public ::testing::Test {
 protected:
  using Mock = tdw::testing::StrictMockCoreService;

  void SetUp() override {
    auto engine = std::shared_ptr<Mock>(new Mock, [this](Mock* released) {
      delete released;
      engine_deleted_ = true;
    });
    mock_ = engine.get();
    ffi::set_core_factory_for_test(
        [engine](std::string, std::string, std::optional<std::string>) mutable {
          return std::exchange(engine, nullptr);
        });
    core_ = Core::create("/cfg", "/cache", std::nullopt);
  }

  void TearDown() override {
    core_.reset();
    ffi::set_core_factory_for_test(nullptr);
    EXPECT_TRUE(engine_released());
  }

  // The core's pool lets go of a finished task's engine reference just after
  // it has woken the future, so the last release may trail the outcome a little.
  bool engine_released() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!engine_deleted_) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  Mock& mock() { return *mock_; }

  // Starts one asynchronous operation and runs the loop until its outcome
  // has been delivered.
  template <class T, class Start>
  Result<T> run(Start&& start) {
    Outcome<T> outcome;
    start(loop_.executor(), outcome.completion());
    EXPECT_TRUE(loop_.run_until([&] { return outcome.arrived(); }));
    EXPECT_EQ(outcome.deliveries, 1);
    if (outcome.result) return *outcome.result;
    return Result<T>::failure(std::make_exception_ptr(std::runtime_error("no outcome arrived")));
  }

  TestLoop loop_;
  std::unique_ptr<Core> core_;
  Mock* mock_ = nullptr;
  std::atomic<bool> engine_deleted_{false};
};

} // namespace tdw::bindings::testing
