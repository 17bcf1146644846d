#include "ffi/frame_pool.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace tdw::ffi::frame_pool {
namespace {

struct Pool {
  std::mutex mutex;
  std::vector<void*> handed_out;  // a viewer holds one or two at a time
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
  p.handed_out.reserve(p.handed_out.size() + 1);
  void* data = nullptr;
  std::size_t capacity = size;
  if (p.kept != nullptr && p.kept_capacity >= size) {
    data = std::exchange(p.kept, nullptr);
    capacity = std::exchange(p.kept_capacity, 0);
  } else {
    data = std::malloc(std::max<std::size_t>(size, 1));
    if (data == nullptr) throw std::bad_alloc();
  }
  p.handed_out.push_back(data);
  return TidewellCoreBuffer{capacity, size, static_cast<std::uint8_t*>(data)};
}

bool give_back(const TidewellCoreBuffer& buffer) noexcept {
  Pool& p = pool();
  void* spare = nullptr;
  {
    std::lock_guard lock(p.mutex);
    const auto it = std::find(p.handed_out.begin(), p.handed_out.end(), buffer.data);
    if (it == p.handed_out.end()) return false;
    p.handed_out.erase(it);
    spare = buffer.data;
    if (p.sessions > 0 && buffer.capacity >= p.kept_capacity) {
      std::swap(spare, p.kept);
      p.kept_capacity = buffer.capacity;
    }
  }
  std::free(spare);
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
  {
    std::lock_guard lock(p.mutex);
    if (p.sessions > 0 && --p.sessions == 0) {
      spare = std::exchange(p.kept, nullptr);
      p.kept_capacity = 0;
    }
  }
  std::free(spare);
}

} // namespace tdw::ffi::frame_pool
