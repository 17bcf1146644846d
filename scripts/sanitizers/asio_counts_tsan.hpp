// Asio's reference counts as the shipped build keeps them, written so that
// ThreadSanitizer sees the ordering they give. Only the ThreadSanitizer tree
// forces this header in before anything else (cmake/Sanitizers.cmake); it
// takes the place of Asio's own detail/atomic_count.hpp under that file's
// include guard.
//
// Asio counts the owners of a shared object (a type-erased executor's
// target, a strand's implementation) with relaxed increments and release
// decrements, and the owner that drops the count to zero issues a standalone
// acquire fence before freeing. GCC's ThreadSanitizer does not model
// standalone fences, so it would read every such free as racing with the
// other owners' last use. Here the last owner instead loads the counter with
// acquire: that load reads the value its own decrement wrote, which belongs
// to the release sequence of every earlier decrement, so it orders the free
// after all of them just as the fence does. Everything else stays as it is
// in the shipped build: an increment orders nothing, so two threads that
// only copy the same executor are not made to look synchronised.

#ifndef BOOST_ASIO_DETAIL_ATOMIC_COUNT_HPP
#define BOOST_ASIO_DETAIL_ATOMIC_COUNT_HPP

#include <atomic>

namespace boost {
namespace asio {
namespace detail {

typedef std::atomic<long> atomic_count;

inline void increment(atomic_count& a, long b) { a += b; }
inline void decrement(atomic_count& a, long b) { a -= b; }

inline void ref_count_up(atomic_count& a) { a.fetch_add(1, std::memory_order_relaxed); }

inline bool ref_count_down(atomic_count& a) {
  if (a.fetch_sub(1, std::memory_order_release) == 1) {
    (void)a.load(std::memory_order_acquire);
    return true;
  }
  return false;
}

} // namespace detail
} // namespace asio
} // namespace boost

#endif // BOOST_ASIO_DETAIL_ATOMIC_COUNT_HPP
