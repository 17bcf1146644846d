/*
 * Turns SIGTERM into a normal application quit through a pipe: the signal handler writes one byte,
 * and a socket notifier on the read end drains it and calls QCoreApplication::quit in the main
 * loop. The write end is shared with the handler through an atomic, which the destructor clears
 * after restoring the default handler.
 */
#include "desktop/term_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>

namespace tdw::app {
namespace {

std::atomic<int> g_write_fd{-1};

// Does only an atomic load and a write, both usable inside a signal handler; a failed write is
// ignored, since a full non-blocking pipe already has bytes waiting.
void onTerm(int) {
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
  }
}

} // namespace

TermSignal::TermSignal(QObject* parent) : QObject(parent) {
  // If the pipe cannot be made, no handler is installed and SIGTERM keeps its default action.
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_write_fd.store(fds_[1]);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Drains every waiting byte so several signals lead to a single quit.
    while (::read(fds_[0], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onTerm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

TermSignal::~TermSignal() {
  ::signal(SIGTERM, SIG_DFL);
  // Cleared after the default handler is back, so a late handler call finds no descriptor that is
  // about to be closed.
  g_write_fd.store(-1);
  notifier_.reset();
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

} // namespace tdw::app
