#include "model/disposal.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tdw::app {
namespace {

class Disposer {
 public:
  Disposer() { std::thread([this] { run(); }).detach(); }

  void add(std::shared_ptr<const void> value) {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(value));
    }
    ready_.notify_one();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "tdw-dispose");
    for (;;) {
      std::deque<std::shared_ptr<const void>> values;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !waiting_.empty(); });
        values.swap(waiting_);
      }
      values.clear(); // outside the lock: the main thread never waits for a free
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<const void>> waiting_;
};

Disposer& disposer() {
  // Deliberately leaked: values may be handed over until the process ends.
  static Disposer* const instance = new Disposer();
  return *instance;
}

} // namespace

void disposeLater(std::shared_ptr<const void> value) {
  if (value) disposer().add(std::move(value));
}

} // namespace tdw::app
