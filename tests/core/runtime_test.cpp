/*
 * Checks the shared pool returned by rt(). Its work runs on three distinct threads named
 * "tdw-core", on_pool_thread() tells pool threads from other threads, and every call to rt()
 * returns the same pool.
 */
#include "runtime.h"

#include <pthread.h>

#include <boost/asio/post.hpp>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tdw {
namespace {

TEST(Runtime, ThreeNamedWorkerThreads) {
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::vector<std::string> names;
  std::vector<std::future<void>> done;
  // Tasks that each wait for the others force all three threads to take part.
  std::latch arrived(3);
  for (int i = 0; i < 3; ++i) {
    auto finished = std::make_shared<std::promise<void>>();
    done.push_back(finished->get_future());
    // finished is captured by value, so each task's promise outlives the loop iteration. The other
    // captures are by reference and stay valid because the test waits on every future before
    // returning.
    boost::asio::post(rt(), [&, finished] {
      char name[16] = {};
      // pthread_getname_np names fit in 16 bytes including the terminator, hence the buffer size.
      pthread_getname_np(pthread_self(), name, sizeof name);
      {
        std::lock_guard lock(mutex);
        ids.insert(std::this_thread::get_id());
        names.emplace_back(name);
      }
      EXPECT_TRUE(on_pool_thread());
      // With a count of 3, no task can finish until three run at once, so a pool with fewer
      // threads would hang here.
      arrived.arrive_and_wait();
      finished->set_value();
    });
  }
  for (auto& f : done) f.get();
  EXPECT_EQ(ids.size(), 3u);
  for (const auto& name : names) EXPECT_EQ(name, "tdw-core");
  EXPECT_FALSE(on_pool_thread());
  EXPECT_EQ(&rt(), &rt());
}

} // namespace
} // namespace tdw
