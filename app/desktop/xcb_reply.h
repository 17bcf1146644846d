#pragma once

// libxcb hands out its replies in memory of malloc's: XcbReply<T> frees one
// when it goes.

#include <cstdlib>
#include <memory>

namespace tdw::app {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

template <class Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

} // namespace tdw::app
