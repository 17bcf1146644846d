#pragma once

// Objects handed across the core API as handles: the handle is the object's
// address, and the object counts its references atomically. Every copy of a
// handle that the other side holds is one counted reference.

#include <atomic>
#include <cstdint>
#include <utility>

namespace tdw::ffi {

class Counted {
 public:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() = default;

  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // The release that brings the count to 0 destroys the object.
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  std::uint64_t handle() noexcept { return reinterpret_cast<std::uintptr_t>(this); }
  // The object behind a handle; handles are not checked.
  static Counted* from_handle(std::uint64_t handle) noexcept {
    return reinterpret_cast<Counted*>(static_cast<std::uintptr_t>(handle));
  }

 private:
  std::atomic<std::uint64_t> refs_{1};
};

// A value behind a handle.
template <class T>
class Held final : public Counted {
 public:
  explicit Held(T held) : value(std::move(held)) {}
  T value;
};

// A new handle for the value, with a count of 1.
template <class T>
std::uint64_t make_handle(T value) {
  return (new Held<T>(std::move(value)))->handle();
}

// One reference taken over from the caller, released when this ends.
template <class T>
class Adopted {
 public:
  explicit Adopted(std::uint64_t handle) noexcept
      : held_(static_cast<Held<T>*>(Counted::from_handle(handle))) {}
  Adopted(Adopted&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  Adopted& operator=(Adopted&& other) noexcept {
    if (this != &other) {
      reset();
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  Adopted(const Adopted&) = delete;
  Adopted& operator=(const Adopted&) = delete;
  ~Adopted() { reset(); }

  T& operator*() const noexcept { return held_->value; }
  T* operator->() const noexcept { return &held_->value; }
  void reset() noexcept {
    if (held_ != nullptr) std::exchange(held_, nullptr)->release();
  }

 private:
  Held<T>* held_;
};

inline std::uint64_t clone_handle(std::uint64_t handle) noexcept {
  Counted::from_handle(handle)->retain();
  return handle;
}

inline void free_handle(std::uint64_t handle) noexcept { Counted::from_handle(handle)->release(); }

} // namespace tdw::ffi
