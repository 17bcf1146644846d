#include "viewer/picture_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace tdw::app {
namespace {

class PictureWorker {
 public:
  explicit PictureWorker(const char* name) : name_(name) { std::thread([this] { run(); }).detach(); }

  void add(bindings::Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), name_);
    for (;;) {
      bindings::Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Each job reports its own failures (no memory for a frame ends its
      // session); one that still throws is dropped, and the thread goes on.
      try {
        job();
      } catch (const std::exception&) {
      }
    }
  }

  const char* const name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<bindings::Job> jobs_;
};

// Deliberately leaked: a viewer may hand over a job until the process ends.
PictureWorker& worker() {
  static PictureWorker* const instance = new PictureWorker("tdw-picture");
  return *instance;
}

PictureWorker& helper() {
  static PictureWorker* const instance = new PictureWorker("tdw-picture-mem");
  return *instance;
}

} // namespace

bindings::Executor pictureWorker() {
  return [](bindings::Job job) { worker().add(std::move(job)); };
}

bindings::Executor pictureHelper() {
  return [](bindings::Job job) { helper().add(std::move(job)); };
}

} // namespace tdw::app
