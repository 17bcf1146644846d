#pragma once

// A long list of records read in slices that may be read side by side, each
// by a call of its own on any thread. A slice whose reading throws is marked
// failed; the reader then reads the whole text again the plain way, so that
// its error is the one a plain read gives.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tdw::json {

class Slices {
 public:
  Slices() = default;
  Slices(std::size_t count, std::size_t per_slice)
      : count_(count), per_slice_(per_slice), failed_((count + per_slice - 1) / per_slice, 0) {}

  std::size_t size() const { return failed_.size(); }

  // Calls read_one(n) for each element n of slice `i`.
  template <class F>
  void read(std::size_t i, F&& read_one) noexcept {
    const std::size_t first = i * per_slice_;
    const std::size_t end = std::min(count_, first + per_slice_);
    try {
      for (std::size_t n = first; n < end; ++n) read_one(n);
    } catch (...) {
      failed_[i] = 1;
    }
  }

  // Once every slice has been read.
  bool any_failed() const { return std::find(failed_.begin(), failed_.end(), 1) != failed_.end(); }

 private:
  std::size_t count_ = 0;
  std::size_t per_slice_ = 1;
  std::vector<char> failed_; // one byte per slice, each written by its slice only
};

} // namespace tdw::json
