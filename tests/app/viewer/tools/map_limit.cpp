#include "map_limit.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tdw::app::probe {
namespace {

std::atomic<std::size_t> budget{0};
std::atomic<std::size_t> mapped{0};

} // namespace

void limitMappedBytes(std::size_t bytes) { budget.store(bytes); }

} // namespace tdw::app::probe

// The mapping itself is the system call's. A sanitizer's runtime maps by the
// name as well while it starts, before it could check anything: this file is
// compiled without the sanitizers (tests.cmake).
extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept {
  using tdw::app::probe::budget;
  using tdw::app::probe::mapped;
  if ((flags & MAP_ANONYMOUS) != 0) {
    const std::size_t limit = budget.load(std::memory_order_relaxed);
    const std::size_t before = mapped.fetch_add(length, std::memory_order_relaxed);
    if (limit != 0 && before + length > limit) {
      mapped.fetch_sub(length, std::memory_order_relaxed);
      errno = ENOMEM;
      return MAP_FAILED;
    }
  }
  return reinterpret_cast<void*>(::syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}
