// The bindings linked the way the application links them: over the core's
// shared library. The start-up check passes against it, and creating the core
// either succeeds or fails with the core's own error.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "core_functions.h"
#include "support/scratch_dir.h"
#include "support/vnc_real_server.h"
#include "tidewell/core.h"
#include "tidewell/vnc_session.h"
#include "vnc_delegate_table.h"

namespace tdw::bindings::testing {
namespace {

std::string library_of(const void* function) {
  Dl_info info{};
  if (dladdr(function, &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).filename();
}

TEST(SharedLibrary, TheCoresFunctionsComeFromTheSharedLibrary) {
  const CoreFunctions& linked = linked_core_functions();
  EXPECT_EQ(library_of(reinterpret_cast<const void*>(linked.contract_version)),
            "libtidewell_core.so");
  EXPECT_EQ(library_of(reinterpret_cast<const void*>(linked.method_core_refresh)),
            "libtidewell_core.so");
}

TEST(SharedLibrary, CreatingTheCorePassesTheCheckAndGivesACoreOrItsError) {
  tdw::test::ScratchDir dir;
  try {
    auto core = Core::create((dir.path() / "config").string(), (dir.path() / "cache").string(),
                             std::nullopt);
    EXPECT_FALSE(core->version().empty());
    const Settings settings = core->settings();
    core->save_settings(settings);
    EXPECT_EQ(core->settings(), settings);
  } catch (const CoreError& e) {
    // A build without the engine says so as a Config error.
    EXPECT_EQ(e.kind(), ErrorKind::Config) << e.what();
    EXPECT_NE(std::string(e.what()), "");
  }
}

// Keeps the events it gets; a test waits for the one it needs.
class WaitingReceiver final : public VncDelegate {
 public:
  void on_event(VncEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  template <class E>
  bool wait_for() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(15), [this] {
      for (const auto& e : events_)
        if (std::holds_alternative<E>(e)) return true;
      return false;
    });
  }
  VncEvent first() {
    std::lock_guard lock(mutex_);
    return events_.at(0);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<VncEvent> events_;
};

TEST(SharedLibrary, ViewerSessionAgainstXvnc) {
  tdw::test::VncTestServer server({});
  ASSERT_TRUE(server.ok()) << server.reason();
  auto receiver = std::make_shared<WaitingReceiver>();
  std::weak_ptr<WaitingReceiver> lent = receiver;
  const std::size_t lent_before = receiver_handle_map().size();
  auto session = VncSession::create(
      {"127.0.0.1", server.port(), std::nullopt, std::nullopt, 10, true, std::nullopt}, receiver);
  ASSERT_TRUE(receiver->wait_for<event::FrameReady>());
  const VncEvent first = receiver->first();
  const auto* connected = std::get_if<event::Connected>(&first);
  ASSERT_NE(connected, nullptr);
  EXPECT_EQ(connected->width, 320u);
  EXPECT_EQ(connected->height, 240u);
  EXPECT_EQ(connected->security, "keine");

  const auto frame = session->take_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->fb_width, 320u);
  EXPECT_EQ(frame->pixels.size(), std::size_t{frame->width} * frame->height * 4);
  EXPECT_GT(session->stats().total_bytes, 0u);

  // Releasing the session closes it; once its tasks have ended the core gives
  // the receiver's handle back. The map lets go of its reference just after
  // the handle has left it, outside its lock: both are waited for.
  session.reset();
  receiver.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while ((receiver_handle_map().size() != lent_before || !lent.expired()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(receiver_handle_map().size(), lent_before);
  EXPECT_TRUE(lent.expired());
}

} // namespace
} // namespace tdw::bindings::testing
