/*
 * Maps private anonymous pages for a picture of 4-byte pixels, fills them with opaque black, and
 * unmaps them in the destructor. It throws std::bad_alloc for a byte count that overflows, a
 * failed mmap, or a size at or above the test threshold in fail_from.
 */
#include "viewer/picture_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace tdw::app {
namespace {

std::atomic<std::size_t> fail_from{0};

std::size_t bytesOf(std::size_t pixels) {
  // pixels × 4 must fit into size_t; larger counts throw instead of wrapping.
  if (pixels > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t)) throw std::bad_alloc();
  return pixels * sizeof(std::uint32_t);
}

std::uint32_t* mapPixels(std::size_t pixels) {
  // 0 means no test failure is set.
  if (const std::size_t from = fail_from.load(std::memory_order_relaxed); from != 0 && pixels >= from) {
    throw std::bad_alloc();
  }
  void* memory = ::mmap(nullptr, bytesOf(pixels), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint32_t*>(memory);
}

} // namespace

PictureMemory::PictureMemory(std::size_t pixels)
    : pixels_(mapPixels(std::max<std::size_t>(pixels, 1))), count_(std::max<std::size_t>(pixels, 1)) {
  std::fill_n(pixels_, count_, 0xFF000000u);
}

void PictureMemory::failFromForTest(std::size_t pixels) { fail_from.store(pixels); }

// count_ already passed bytesOf when it was mapped, so this call cannot throw.
PictureMemory::~PictureMemory() { ::munmap(pixels_, bytesOf(count_)); }

} // namespace tdw::app
