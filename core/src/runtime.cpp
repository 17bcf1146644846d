#include "runtime.h"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <thread>

namespace tdw {
namespace {

constexpr int kPoolThreads = 3;
thread_local bool t_on_pool = false;

struct Pool {
  boost::asio::io_context io{kPoolThreads};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};

  Pool() {
    for (int i = 0; i < kPoolThreads; ++i) start_worker(io, "tdw-core", true);
  }
};

} // namespace

void start_worker(boost::asio::io_context& io, const char* name, bool pool) {
  std::thread worker([&io, name, pool] {
    t_on_pool = pool;
    pthread_setname_np(pthread_self(), name);
    for (;;) {
      // A handler that throws must not end the thread; the task layers
      // report their own failures, this only keeps the thread alive.
      try {
        io.run();
        return;
      } catch (...) {
      }
    }
  });
  worker.detach();
}

boost::asio::io_context& rt() {
  // Deliberately leaked: the pool's threads run until the process ends, so no
  // destructor may tear the context down under them at exit.
  static Pool* const pool = new Pool();
  return pool->io;
}

bool on_pool_thread() { return t_on_pool; }

} // namespace tdw
