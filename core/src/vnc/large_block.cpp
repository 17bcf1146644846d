#include "vnc/large_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace tdw::vnc::large_block {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What is kept of released blocks: a session's framebuffer, its frame in
// hand-over, its reader's buffer and its decode buffers; at most as much as
// the heap would keep of freed memory before giving it back.
constexpr std::size_t kKeptBlocks = 8;
constexpr std::size_t kKeptBytes = std::size_t{128} << 20;

std::atomic<std::size_t> g_fail_from{0};

struct Kept {
  void* data = nullptr;
  std::size_t capacity = 0;
};

struct Cache {
  std::mutex mutex;
  std::array<Kept, kKeptBlocks> blocks{};
  std::size_t bytes = 0;
};

Cache& cache() {
  // Deliberately leaked: blocks may come back while the process ends.
  static Cache* c = new Cache;
  return *c;
}

// A mapping of `capacity` bytes (a multiple of the huge page size) that
// starts on a huge page boundary.
void* map_aligned(std::size_t capacity) {
  const std::size_t span = capacity + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + capacity;
  if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
  void* data = reinterpret_cast<void*>(aligned);
  ::madvise(data, capacity, MADV_HUGEPAGE);  // a hint: without it the block still works
  return data;
}

} // namespace

void fail_from_for_test(std::size_t bytes) noexcept { g_fail_from.store(bytes); }

void* allocate(std::size_t bytes, std::size_t& capacity) {
  if (const std::size_t from = g_fail_from.load(std::memory_order_relaxed); from != 0 && bytes >= from) {
    throw std::bad_alloc();
  }
  if (bytes < kMappedFrom) {
    void* data = std::malloc(std::max<std::size_t>(bytes, 1));
    if (data == nullptr) throw std::bad_alloc();
    capacity = bytes;
    return data;
  }
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t wanted = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    Kept* best = nullptr;
    for (Kept& k : c.blocks) {
      if (k.data != nullptr && k.capacity >= wanted && (best == nullptr || k.capacity < best->capacity)) best = &k;
    }
    if (best != nullptr) {
      capacity = best->capacity;
      c.bytes -= best->capacity;
      return std::exchange(*best, Kept{}).data;
    }
  }
  capacity = wanted;
  return map_aligned(wanted);
}

void release(void* data, std::size_t capacity) noexcept {
  if (data == nullptr) return;
  if (capacity < kMappedFrom) {
    std::free(data);
    return;
  }
  // A kept block keeps its pages, as the heap keeps freed memory: marking
  // them free for the kernel would cost a flush of every processor's
  // address cache per release, more than the pages are worth for the short
  // time until the next session or larger rectangle takes them.
  Kept evicted{data, capacity};
  {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    // Into a free place, or in place of the smallest kept block when this
    // one is larger; the cache never holds more than kKeptBytes.
    std::size_t slot = 0;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      if (c.blocks[i].data == nullptr) {
        slot = i;
        break;
      }
      if (c.blocks[i].capacity < c.blocks[slot].capacity) slot = i;
    }
    Kept& place = c.blocks[slot];
    const std::size_t after = c.bytes - place.capacity + capacity;
    if ((place.data == nullptr || place.capacity < capacity) && after <= kKeptBytes) {
      c.bytes = after;
      evicted = std::exchange(place, Kept{data, capacity});
    }
  }
  if (evicted.data != nullptr) ::munmap(evicted.data, evicted.capacity);
}

} // namespace tdw::vnc::large_block
