#pragma once

// Files of this process may not grow beyond a few bytes for one scope, for
// the root user as well: a write beyond the limit fails with EFBIG (the signal
// the system would send instead is ignored meanwhile). The settings file stays
// readable, as on a full disk.

#include <sys/resource.h>

#include <csignal>

namespace tdw::app::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

} // namespace tdw::app::testing
