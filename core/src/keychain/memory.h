#pragma once

// Secret items kept in this process's memory only: demo mode and tests use it
// so that they never touch the user's keyring. Nothing survives the process.

#include <map>
#include <mutex>

#include "keychain/store.h"

namespace tdw::keychain {

class MemoryStore final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& account) override;
  void write(const std::string& account, std::string_view data) override;
  void remove(const std::string& account) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
};

} // namespace tdw::keychain
