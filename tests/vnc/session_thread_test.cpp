#include "vnc/session_thread.h"

#include <pthread.h>

#include <boost/asio/post.hpp>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace tdw::vnc {
namespace {

// The thread that runs a handler posted to `io`, and its name.
std::pair<std::thread::id, std::string> runner_of(boost::asio::io_context& io) {
  std::promise<std::pair<std::thread::id, std::string>> seen;
  boost::asio::post(io, [&seen] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.set_value({std::this_thread::get_id(), name});
  });
  return seen.get_future().get();
}

TEST(SessionThread, SessionsSpreadOverSingleNamedThreadsAndFreedOnesAreReused) {
  auto a = std::make_unique<SessionThread>();
  auto b = std::make_unique<SessionThread>();
  auto c = std::make_unique<SessionThread>();
  boost::asio::io_context* const freed = &b->io();
  EXPECT_NE(&a->io(), &b->io());
  EXPECT_NE(&a->io(), &c->io());
  EXPECT_NE(&b->io(), &c->io());

  const auto [a_thread, a_name] = runner_of(a->io());
  const auto [b_thread, b_name] = runner_of(b->io());
  EXPECT_EQ(runner_of(a->io()).first, a_thread);  // always the same one thread
  EXPECT_NE(a_thread, b_thread);
  EXPECT_NE(a_thread, std::this_thread::get_id());
  EXPECT_EQ(a_name, "tdw-vnc");
  EXPECT_EQ(b_name, "tdw-vnc");

  b.reset();
  const SessionThread next;  // the context that has no session now
  EXPECT_EQ(&next.io(), freed);
}

} // namespace
} // namespace tdw::vnc
