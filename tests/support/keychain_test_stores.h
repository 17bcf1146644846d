#pragma once

// Secret stores for keychain tests: a wrapper that counts calls and can be
// told to fail, and one that parks a chosen call after it reached the store so
// that a test can run another operation in between.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

#include "keychain/store.h"
#include "models.h"

namespace tdw {
inline void PrintTo(const Credential& c, std::ostream* os) {
  *os << "{username: \"" << c.username << "\", password: \"" << c.password << "\"}";
}
} // namespace tdw

namespace tdw::keychain {

class ProbeStore final : public SecretStore {
 public:
  explicit ProbeStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}

  std::optional<std::string> read(const std::string& account) override;
  void write(const std::string& account, std::string_view data) override;
  void remove(const std::string& account) override;

  // While set, every call throws a Keychain error without reaching the store.
  void set_failing(bool failing) { failing_ = failing; }

  int reads() const { return reads_; }
  int writes() const { return writes_; }
  int removes() const { return removes_; }

 private:
  void check() const;

  std::shared_ptr<SecretStore> inner_;
  std::atomic<bool> failing_{false};
  std::atomic<int> reads_{0};
  std::atomic<int> writes_{0};
  std::atomic<int> removes_{0};
};

class GatedStore final : public SecretStore {
 public:
  enum class Op { Read, Write, Remove };

  explicit GatedStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}

  std::optional<std::string> read(const std::string& account) override;
  void write(const std::string& account, std::string_view data) override;
  void remove(const std::string& account) override;

  // The next call of this kind does its work in the store, then waits until
  // release().
  void hold_next(Op op);
  // Waits until the held call has reached the store and is waiting.
  void wait_until_held();
  void release();

 private:
  void park(Op op);

  std::shared_ptr<SecretStore> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Op> armed_;
  bool held_ = false;
  bool released_ = false;
};

} // namespace tdw::keychain
