#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

namespace tdw::vnc {

// A buffer that is reused from rectangle to rectangle and grows only when a
// larger one comes along, so the steady decoding path does not allocate.
// New room is left uninitialised.
template <typename T>
class ScratchBuffer {
public:
  // Room for n elements; the old contents are not kept.
  std::span<T> get(std::size_t n) {
    if (n > capacity_) {
      data_.reset();
      data_ = std::make_unique_for_overwrite<T[]>(n);
      capacity_ = n;
    }
    return {data_.get(), n};
  }

  // Room for n elements with the first `keep` elements kept.
  std::span<T> grow(std::size_t n, std::size_t keep) {
    if (n > capacity_) {
      auto bigger = std::make_unique_for_overwrite<T[]>(n);
      if (keep > 0) {
        std::memcpy(bigger.get(), data_.get(), keep * sizeof(T));
      }
      data_ = std::move(bigger);
      capacity_ = n;
    }
    return {data_.get(), n};
  }

  std::size_t capacity() const noexcept { return capacity_; }
  T* data() noexcept { return data_.get(); }

private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
};

} // namespace tdw::vnc
