#include "task_pool.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tdw::bindings {
namespace {

constexpr int kThreads = 2;
thread_local bool t_on_pool = false;

class TaskPool {
 public:
  TaskPool() {
    for (int i = 0; i < kThreads; ++i) std::thread([this] { run(); }).detach();
  }

  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void run() {
    t_on_pool = true;
    pthread_setname_np(pthread_self(), "tdw-bridge");
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
};

TaskPool& pool() {
  // Deliberately leaked: the core may wake a call at any time until the
  // process ends, so the pool must not be torn down at exit.
  static TaskPool* const instance = new TaskPool();
  return *instance;
}

} // namespace

void post_to_task_pool(Job job) { pool().post(std::move(job)); }

bool on_task_pool() noexcept { return t_on_pool; }

} // namespace tdw::bindings
