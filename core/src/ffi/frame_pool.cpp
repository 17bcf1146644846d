/*
 * Recycles the large buffers of frame results. take reuses the one kept block when it is big
 * enough, otherwise allocates, and records each handed-out block with its capacity; give_back
 * accepts only recorded blocks. While at least one session is open, the larger of a returned block
 * and the kept one is kept and the other is released. When the session count falls to zero the
 * kept block is dropped. Blocks are released outside the mutex.
 */
#include "ffi/frame_pool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "vnc/large_block.h"

namespace tdw::ffi::frame_pool {
namespace {

struct HandedOut {
  void* data = nullptr;
  std::size_t capacity = 0;  // as given, whatever capacity comes back with it
};

struct Pool {
  std::mutex mutex;
  std::vector<HandedOut> handed_out;  // a viewer holds one or two at a time
  void* kept = nullptr;
  std::size_t kept_capacity = 0;
  std::size_t sessions = 0;
};

Pool& pool() {
  // Deliberately leaked: buffers may come back while the process ends.
  static Pool* p = new Pool;
  return *p;
}

} // namespace

TidewellCoreBuffer take(std::size_t size) {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  // Reserving first means the push_back below cannot throw after a block has been taken or
  // allocated, which would leave that block unrecorded.
  p.handed_out.reserve(p.handed_out.size() + 1);
  void* data = nullptr;
  std::size_t capacity = size;
  // For example, a kept block of 8 MiB serves a 6 MiB request; a 9 MiB request allocates anew and
  // the kept block stays.
  if (p.kept != nullptr && p.kept_capacity >= size) {
    data = std::exchange(p.kept, nullptr);
    capacity = std::exchange(p.kept_capacity, 0);
  } else {
    data = vnc::large_block::allocate(size, capacity);
  }
  p.handed_out.push_back({data, capacity});
  return TidewellCoreBuffer{capacity, size, static_cast<std::uint8_t*>(data)};
}

bool give_back(const TidewellCoreBuffer& buffer) noexcept {
  Pool& p = pool();
  void* spare = nullptr;
  std::size_t spare_capacity = 0;
  {
    std::lock_guard lock(p.mutex);
    const auto it = std::find_if(p.handed_out.begin(), p.handed_out.end(),
                                 [&](const HandedOut& h) { return h.data == buffer.data; });
    if (it == p.handed_out.end()) return false;
    spare = it->data;
    spare_capacity = it->capacity;
    p.handed_out.erase(it);
    // With nothing kept (capacity 0), any returned block becomes the kept one and the null spare
    // goes to release.
    if (p.sessions > 0 && spare_capacity >= p.kept_capacity) {
      std::swap(spare, p.kept);
      std::swap(spare_capacity, p.kept_capacity);
    }
  }
  vnc::large_block::release(spare, spare_capacity);
  return true;
}

void session_opened() noexcept {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  ++p.sessions;
}

void session_closed() noexcept {
  Pool& p = pool();
  void* spare = nullptr;
  std::size_t spare_capacity = 0;
  {
    std::lock_guard lock(p.mutex);
    // A close with no open session leaves the count at zero instead of wrapping.
    if (p.sessions > 0 && --p.sessions == 0) {
      spare = std::exchange(p.kept, nullptr);
      spare_capacity = std::exchange(p.kept_capacity, 0);
    }
  }
  vnc::large_block::release(spare, spare_capacity);
}

} // namespace tdw::ffi::frame_pool
