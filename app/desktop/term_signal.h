#pragma once

// SIGTERM as an ordinary quit: the signal handler only writes to a pipe; the
// main loop reads it and quits the application, so the usual shut-down
// (pending saves flushed, windows closed) runs and the exit status is 0.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace tdw::app {

class TermSignal final : public QObject {
  Q_OBJECT
 public:
  explicit TermSignal(QObject* parent = nullptr);
  ~TermSignal() override;

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tdw::app
