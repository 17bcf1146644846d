#pragma once

// Hashes of the records, consistent with their equality: every field in
// declared order, an optional as a presence marker and its value, a list as
// its length and its elements, a real with both zeros alike.

#include <cstddef>
#include <functional>

#define TDW_BINDINGS_HASHABLE(Type)                                    \
  template <>                                                          \
  struct std::hash<Type> {                                             \
    std::size_t operator()(const Type& value) const noexcept;          \
  };
