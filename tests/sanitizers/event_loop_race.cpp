// Two ways a thread of our own hands data to a slot on the main thread, and
// two races that run through a library's frame, run under ThreadSanitizer
// with the project's suppressions:
//   event_loop_race racy            a slot reads what a std::thread writes
//                                   with no ordering at all: ThreadSanitizer
//                                   must report it, although the slot runs
//                                   inside Qt's event loop;
//   event_loop_race handed-over     the thread posts through the main-thread
//                                   executor: no report;
//   event_loop_race racy-exception  the destructor of our own exception,
//                                   run by the release of the last
//                                   exception_ptr on another thread, writes
//                                   what the main thread reads: reported;
//   event_loop_race racy-executor   the destructor of our own executor, run
//                                   when the last copy of an Asio
//                                   type-erased executor around it goes on
//                                   another thread, writes what the main
//                                   thread reads: reported;
//   event_loop_race racy-copies     a thread writes, then copies and drops
//                                   a type-erased executor; the main thread
//                                   later copies the same executor and reads
//                                   what was written. Copies order nothing,
//                                   so this is reported;
//   event_loop_race released-elsewhere
//                                   the main thread runs a job on an
//                                   executor and drops its copy; another
//                                   thread drops the last copy later, which
//                                   frees what the main thread read: the
//                                   counting orders it, no report;
//   event_loop_race racy-x11        under the xcb platform, a widget of ours
//                                   painted for the X server's Expose event
//                                   reads what a std::thread writes:
//                                   reported, although Qt's X11 plugin
//                                   dispatched the event.
// Only the ThreadSanitizer build has this program (tests.cmake).

#include <QApplication>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <boost/asio/execution/any_executor.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "model/main_thread.h"

namespace {

// Written by the writer thread, read by the main thread.
int g_shared = 0;

class Reader final : public QObject {
 public:
  void readShared() {
    last_seen_ = g_shared;
    if (++reads_ == 3) QCoreApplication::quit();
  }

 private:
  int reads_ = 0;
  int last_seen_ = 0;
};

int racy(QCoreApplication& app) {
  Reader reader;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &reader, &Reader::readShared);
  timer.start(1);
  std::thread writer([] {
    for (int i = 1; i <= 1000; ++i) g_shared = i;
  });
  const int status = app.exec();
  writer.join();
  return status;
}

int handedOver(QCoreApplication& app) {
  const tdw::bindings::Executor post = tdw::app::mainThreadExecutor();
  constexpr int kPosts = 200;
  int received = 0;
  bool all_seen = true;
  std::thread writer([&] {
    g_shared = 7;
    for (int i = 0; i < kPosts; ++i) {
      auto values = std::make_unique<std::vector<int>>(64, i);
      post([&, i, values = std::shared_ptr<std::vector<int>>(std::move(values))] {
        const int sum = std::accumulate(values->begin(), values->end(), 0);
        if (g_shared != 7 || sum != 64 * i) all_seen = false;
        if (++received == kPosts) QCoreApplication::quit();
      });
    }
  });
  const int status = app.exec();
  writer.join();
  if (!all_seen) {
    std::fprintf(stderr, "a job saw data from before its post\n");
    return 1;
  }
  return status;
}

// Written when the last exception_ptr to a Failure lets it go.
int g_failure_gone = 0;

struct Failure final : std::exception {
  ~Failure() override { g_failure_gone = 1; }
};

int racyException() {
  std::exception_ptr fault = std::make_exception_ptr(Failure{});
  // The thread holds the only exception_ptr and releases it when it ends.
  std::thread releaser([fault = std::move(fault)] {});
  const int seen = g_failure_gone;
  releaser.join();
  std::printf("released before the read: %d\n", seen);
  return 0;
}

// An executor that notes when the copy it was moved into is destroyed. It is
// too large for a type-erased executor to hold in place, so the type-erased
// executor shares one heap copy among its owners.
class NotingExecutor {
 public:
  explicit NotingExecutor(int* gone) : gone_(gone) {}
  NotingExecutor(const NotingExecutor& other) noexcept : gone_(other.gone_) {}
  NotingExecutor(NotingExecutor&& other) noexcept : gone_(std::exchange(other.gone_, nullptr)) {}
  NotingExecutor& operator=(const NotingExecutor&) = delete;
  NotingExecutor& operator=(NotingExecutor&&) = delete;
  ~NotingExecutor() {
    if (gone_) *gone_ = 1;
  }

  template <class F>
  void execute(F&& f) const {
    if (gone_ != nullptr) std::forward<F>(f)();
  }
  bool operator==(const NotingExecutor& other) const noexcept { return gone_ == other.gone_; }

 private:
  int* gone_;
  std::array<void*, 4> room_{};
};

int racyExecutor() {
  // On a busy machine a single round once went unreported (ThreadSanitizer
  // keeps only a few earlier accesses of each word). Each round is a race of
  // its own; the first report ends the program.
  for (int round = 0; round < 5; ++round) {
    int gone = 0;
    boost::asio::execution::any_executor<> executor{NotingExecutor(&gone)};
    // The thread holds the only owner of the shared copy and drops it when
    // it ends.
    std::thread releaser([executor = std::move(executor)] {});
    const int seen = gone;
    releaser.join();
    std::printf("dropped before the read: %d\n", seen);
  }
  return 0;
}

// Written by a thread that then copies an executor, read by the main thread
// after it copied the same executor.
int g_written_before_copy = 0;

int racyCopies() {
  int gone = 0;
  const boost::asio::execution::any_executor<> executor{NotingExecutor(&gone)};
  std::thread writer([&executor] {
    g_written_before_copy = 1;
    const boost::asio::execution::any_executor<> copy = executor;
  });
  // Long enough for the writer to be done; sleeping orders nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const boost::asio::execution::any_executor<> copy = executor;
  const int seen = g_written_before_copy;
  writer.join();
  std::printf("written before the copy: %d\n", seen);
  return 0;
}

int releasedElsewhere() {
  int gone = 0;
  int jobs = 0;
  auto executor = std::make_unique<boost::asio::execution::any_executor<>>(NotingExecutor(&gone));
  std::thread releaser([last = *executor]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    last = boost::asio::execution::any_executor<>();
  });
  executor->execute([&jobs] { ++jobs; });
  executor.reset();
  releaser.join();
  return gone == 1 && jobs == 1 ? 0 : 1;
}

// Written by the writer thread, read by a paint on the main thread.
int g_painted = 0;

class Canvas final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    last_seen_ = g_painted;
    QCoreApplication::quit();
  }

 private:
  int last_seen_ = 0;
};

int racyX11(int argc, char** argv) {
  QApplication app(argc, argv);
  std::thread writer([] {
    for (int i = 1; i <= 1000; ++i) g_painted = i;
  });
  Canvas canvas;
  canvas.resize(120, 80);
  canvas.show();
  const int status = app.exec();
  writer.join();
  return status;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "racy-x11") == 0) return racyX11(argc, argv);
  QCoreApplication app(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "racy") == 0) return racy(app);
  if (argc == 2 && std::strcmp(argv[1], "handed-over") == 0) return handedOver(app);
  if (argc == 2 && std::strcmp(argv[1], "racy-exception") == 0) return racyException();
  if (argc == 2 && std::strcmp(argv[1], "racy-executor") == 0) return racyExecutor();
  if (argc == 2 && std::strcmp(argv[1], "racy-copies") == 0) return racyCopies();
  if (argc == 2 && std::strcmp(argv[1], "released-elsewhere") == 0) return releasedElsewhere();
  std::fprintf(stderr,
               "usage: %s racy|handed-over|racy-exception|racy-executor|racy-copies|released-elsewhere|racy-x11\n",
               argv[0]);
  return 2;
}
