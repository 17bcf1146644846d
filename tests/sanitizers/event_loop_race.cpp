// Two ways a thread of our own hands data to a slot on the main thread, run
// under ThreadSanitizer with the project's suppressions:
//   event_loop_race racy         a slot reads what a std::thread writes with
//                                no ordering at all: ThreadSanitizer must
//                                report it, although the slot runs inside
//                                Qt's event loop;
//   event_loop_race handed-over  the thread posts through the main-thread
//                                executor: no report.
// Only the ThreadSanitizer build has this program (tests.cmake).

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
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

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "racy") == 0) return racy(app);
  if (argc == 2 && std::strcmp(argv[1], "handed-over") == 0) return handedOver(app);
  std::fprintf(stderr, "usage: %s racy|handed-over\n", argv[0]);
  return 2;
}
