/*
 * Holds secret bytes in a fixed-capacity heap buffer that is locked in memory when the process may
 * do so. Destruction and move assignment zero the old buffer before giving it up. A move hands
 * over the pointer and leaves the source empty, so the source's later wipe does nothing.
 */
#include "askpass/secret_bytes.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

namespace tdw::askpass {

SecretBytes::SecretBytes(std::size_t capacity) : data_(new char[capacity]), capacity_(capacity) {
  // Best effort: without the right to lock memory the bytes may be swapped.
  locked_ = ::mlock(data_.get(), capacity_) == 0;
}

SecretBytes::~SecretBytes() { wipe(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::move(other.data_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      locked_(std::exchange(other.locked_, false)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

void SecretBytes::wipe() noexcept {
  // A moved-from or already wiped buffer has nothing to clear.
  if (!data_) return;
  ::explicit_bzero(data_.get(), capacity_);
  // The whole capacity is zeroed, not only the committed size. Only a buffer that mlock did lock
  // is unlocked.
  if (locked_) ::munlock(data_.get(), capacity_);
  data_.reset();
  size_ = 0;
  locked_ = false;
}

} // namespace tdw::askpass
