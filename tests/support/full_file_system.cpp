/*
 * Builds a tmpfs that can be filled and is seen only inside a forked child's mount namespace. The
 * child unshares, makes its mounts private and mounts the tmpfs. It reports 0 or errno over one
 * pipe, then blocks reading a second pipe whose write end the parent holds. The destructor closes
 * that end so the child exits, then reaps it. GrowingFiles runs writer threads until stop() joins
 * them.
 */
#include "support/full_file_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tdw::test {
namespace {

constexpr const char* kNsenter = "/usr/bin/nsenter";

// The child, between fork and exit: system calls only. It reports 0 or the
// errno of the step that failed, then waits for its end of `hold`.
[[noreturn]] void keepNamespace(const char* folder, int report, int hold) {
  int error = 0;
  // Making / recursively private first keeps the tmpfs mount from spreading back to the parent's
  // namespace.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tidewell-full", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
    error = errno;
  }
  if (::write(report, &error, sizeof error) != static_cast<ssize_t>(sizeof error)) ::_exit(1);
  ::close(report);
  char none;
  // read returns 0 once every write end of hold is closed, which ends the wait. EINTR retries.
  while (::read(hold, &none, 1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

} // namespace

FullFileSystem::FullFileSystem(const std::filesystem::path& folder) : folder_(folder) {
  if (::geteuid() != 0) {
    missing_ = "needs root to mount a small file system";
    return;
  }
  if (::access(kNsenter, X_OK) != 0) {
    missing_ = "nsenter is not installed";
    return;
  }
  // Both pipes are O_CLOEXEC, so programs run later do not inherit an end that would keep the
  // child waiting.
  int report[2], hold[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    missing_ = "no pipe";
    return;
  }
  if (::pipe2(hold, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    missing_ = "no pipe";
    return;
  }
  const std::string where = folder.string();
  child_ = ::fork();
  if (child_ == 0) {
    ::close(report[0]);
    ::close(hold[1]);
    keepNamespace(where.c_str(), report[1], hold[0]);
  }
  ::close(report[1]);
  ::close(hold[0]);
  hold_ = hold[1];
  // If the child dies before reporting, or the fork failed, the read gets 0 bytes, and the size
  // check below catches it.
  int error = -1;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (child_ < 0 || got != static_cast<ssize_t>(sizeof error) || error != 0) {
    missing_ = std::string("cannot mount a tmpfs in a mount namespace of its own: ") +
               (error > 0 ? std::strerror(error) : "the child did not say");
  }
}

FullFileSystem::~FullFileSystem() {
  if (hold_ >= 0) ::close(hold_);
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
}

std::filesystem::path FullFileSystem::reach(const std::filesystem::path& path) const {
  // With child 4321 and /tmp/x/filler, this gives /proc/4321/root/tmp/x/filler.
  return std::filesystem::path("/proc") / std::to_string(child_) / "root" / path.relative_path();
}

void FullFileSystem::fill() const {
  const int fd = ::open(reach(folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> page(4096, 'x');
  for (;;) {
    const ssize_t n = ::write(fd, page.data(), page.size());
    if (n < 0 && errno == EINTR) continue;
    // Writing stops at the first failed or empty write, such as a full tmpfs; an interrupted write
    // is retried.
    if (n <= 0) break;
  }
  ::close(fd);
}

std::filesystem::path FullFileSystem::enterProgram() { return kNsenter; }

std::vector<std::string> FullFileSystem::enterArguments() const {
  return {"--target", std::to_string(child_), "--mount", "--"};
}

GrowingFiles::GrowingFiles(const std::filesystem::path& folder, int count) {
  try {
    for (int i = 0; i < count; ++i) {
      const std::filesystem::path path = folder / ("log-" + std::to_string(i));
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
      fds_.push_back(fd);
      threads_.emplace_back([this, fd] {
        const std::vector<char> page(4096, 'x');
        // done_ is read on every pass, and failed writes are ignored, so each thread keeps
        // retrying and grabs any block that frees up.
        while (!done_) {
          [[maybe_unused]] const ssize_t grown = ::write(fd, page.data(), page.size());
        }
      });
    }
  } catch (...) {
    // Threads already started must be joined before the vectors are destroyed. stop() joins them
    // and closes the opened descriptors, then the error is rethrown.
    stop();
    throw;
  }
}

GrowingFiles::~GrowingFiles() { stop(); }

void GrowingFiles::stop() {
  done_ = true;
  for (std::thread& thread : threads_) thread.join();
  for (const int fd : fds_) ::close(fd);
}

} // namespace tdw::test
