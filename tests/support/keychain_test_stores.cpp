/*
 * Implements two SecretStore wrappers. ProbeStore counts each call, applies its failure flag and
 * forwards to the inner store. GatedStore forwards first and then may park the calling thread
 * until the test releases it.
 */
#include "keychain_test_stores.h"

#include "error.h"

namespace tdw::keychain {

void ProbeStore::check() const {
  if (failing_) throw CoreError::keychain("Testfehler");
}

std::optional<std::string> ProbeStore::read(const std::string& account) {
  // Counted before the failure check, so calls that throw are counted too.
  ++reads_;
  check();
  return inner_->read(account);
}

void ProbeStore::write(const std::string& account, std::string_view data) {
  ++writes_;
  check();
  inner_->write(account, data);
}

void ProbeStore::remove(const std::string& account) {
  ++removes_;
  check();
  inner_->remove(account);
}

std::optional<std::string> GatedStore::read(const std::string& account) {
  auto data = inner_->read(account);
  park(Op::Read);
  return data;
}

void GatedStore::write(const std::string& account, std::string_view data) {
  inner_->write(account, data);
  park(Op::Write);
}

void GatedStore::remove(const std::string& account) {
  inner_->remove(account);
  park(Op::Remove);
}

// Arming clears both flags, so stale state from an earlier hold cannot satisfy the new waits; arm
// before the operation starts.
void GatedStore::hold_next(Op op) {
  std::lock_guard lock(mutex_);
  armed_ = op;
  held_ = false;
  released_ = false;
}

void GatedStore::wait_until_held() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return held_; });
}

void GatedStore::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void GatedStore::park(Op op) {
  std::unique_lock lock(mutex_);
  // Only the first matching call is held; clearing armed_ lets later calls of that kind pass.
  if (armed_ != op) return;
  armed_.reset();
  held_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return released_; });
}

} // namespace tdw::keychain
