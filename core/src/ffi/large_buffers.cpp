#include "ffi/large_buffers.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "vnc/large_block.h"

namespace tdw::ffi::large_buffers {
namespace {

struct HandedOut {
  void* data = nullptr;
  std::size_t capacity = 0; // as given, whatever capacity comes back with it
};

struct Registry {
  std::mutex mutex;
  std::vector<HandedOut> blocks; // a few at a time: each is one large result in hand-over
};

Registry& registry() {
  // Deliberately leaked: buffers may come back while the process ends.
  static Registry* r = new Registry;
  return *r;
}

} // namespace

TidewellCoreBuffer hand_out(void* data, std::size_t capacity, std::size_t len) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.blocks.push_back({data, capacity});
  return TidewellCoreBuffer{capacity, len, static_cast<std::uint8_t*>(data)};
}

bool give_back(const TidewellCoreBuffer& buffer) noexcept {
  HandedOut block;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it =
        std::find_if(r.blocks.begin(), r.blocks.end(), [&](const HandedOut& h) { return h.data == buffer.data; });
    if (it == r.blocks.end()) return false;
    block = *it;
    r.blocks.erase(it);
  }
  vnc::large_block::release(block.data, block.capacity);
  return true;
}

} // namespace tdw::ffi::large_buffers
