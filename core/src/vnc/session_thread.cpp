#include "vnc/session_thread.h"

#include <array>
#include <boost/asio/executor_work_guard.hpp>
#include <memory>
#include <mutex>

#include "runtime.h"

namespace tdw::vnc {
namespace {

struct Context {
  // Concurrency hint 1: the scheduler never wakes another thread, and runs
  // the reactor on the one it has.
  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::size_t sessions = 0;  // under Contexts::mutex

  Context() { start_worker(io, "tdw-vnc", false); }
};

struct Contexts {
  std::mutex mutex;
  std::array<std::unique_ptr<Context>, SessionThread::kThreads> all;

  Contexts() {
    for (auto& c : all) c = std::make_unique<Context>();
  }
};

Contexts& contexts() {
  // Deliberately leaked: the threads run until the process ends.
  static Contexts* const instance = new Contexts();
  return *instance;
}

} // namespace

SessionThread::SessionThread() {
  Contexts& c = contexts();
  const std::lock_guard lock(c.mutex);
  index_ = 0;
  for (std::size_t i = 1; i < c.all.size(); ++i) {
    if (c.all[i]->sessions < c.all[index_]->sessions) index_ = i;
  }
  ++c.all[index_]->sessions;
}

SessionThread::~SessionThread() {
  Contexts& c = contexts();
  const std::lock_guard lock(c.mutex);
  --c.all[index_]->sessions;
}

boost::asio::io_context& SessionThread::io() const { return contexts().all[index_]->io; }

} // namespace tdw::vnc
