#include "engine/blocking.h"

namespace tdw::engine {

namespace {
// Keychain prompts can hold a thread for as long as the user takes; a few
// threads keep one waiting prompt from stalling every other blocking call.
constexpr std::size_t kBlockingThreads = 4;
} // namespace

boost::asio::thread_pool& blocking_pool() {
  // Leaked on purpose, like the worker pool: its threads run until the
  // process ends and must not be joined by a static destructor at exit.
  static auto* const pool = new boost::asio::thread_pool(kBlockingThreads);
  return *pool;
}

} // namespace tdw::engine
