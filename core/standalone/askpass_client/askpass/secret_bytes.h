#pragma once

// A fixed-size buffer for secret bytes (a password on its way to ssh). It
// never reallocates, so no stray copy is left behind, is kept out of swap
// where the system allows it, and is wiped when it goes.

#include <cstddef>
#include <memory>
#include <string_view>

namespace tdw::askpass {

class SecretBytes {
 public:
  explicit SecretBytes(std::size_t capacity);
  ~SecretBytes();
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  // The room after the bytes held so far; `commit` counts bytes written there.
  char* spare() { return data_.get() + size_; }
  std::size_t spare_size() const { return capacity_ - size_; }
  void commit(std::size_t count) { size_ += count; }

  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void wipe() noexcept;

  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  bool locked_ = false;
};

} // namespace tdw::askpass
