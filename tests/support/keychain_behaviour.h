#pragma once

// What every secret store shows behind the Keychain cache. A test file that
// includes this header instantiates KeychainBehaviour with its store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "keychain/keychain.h"
#include "keychain_test_stores.h"

namespace tdw::keychain {

struct StoreCase {
  std::string name;
  // The store one test works on; several keychains may share it.
  std::function<std::shared_ptr<SecretStore>()> make;
};

inline void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

// Keyring tests run in parallel against one keyring: every test uses account
// names of its own.
inline std::string unique_in_test(const std::string& part) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->name()) + "-" + std::to_string(::getpid()) + "-" + part;
}

class KeychainBehaviour : public ::testing::TestWithParam<StoreCase> {
 protected:
  // A keychain with an empty cache over the test's store, and its call counts.
  struct View {
    ProbeStore* calls;
    std::unique_ptr<Keychain> keychain;
    Keychain* operator->() const { return keychain.get(); }
  };

  void SetUp() override { store_ = GetParam().make(); }

  View fresh() const {
    auto probe = std::make_unique<ProbeStore>(store_);
    ProbeStore* calls = probe.get();
    return {calls, std::make_unique<Keychain>(std::move(probe))};
  }

  static std::string device_account(const std::string& part) {
    return account_for(scope::Device{unique_in_test(part)}, ConnectKind::Ssh);
  }

  std::shared_ptr<SecretStore> store_;
};

TEST_P(KeychainBehaviour, ReadsEachAccountFromTheStoreOnce) {
  const std::string present = device_account("present");
  const std::string absent = device_account("absent");
  fresh()->set_raw(present, "geheim");

  const View view = fresh();
  EXPECT_EQ(view->get_raw(present), "geheim");
  EXPECT_EQ(view->get_raw(present), "geheim");
  EXPECT_EQ(view.calls->reads(), 1);
  EXPECT_EQ(view->get_raw(absent), std::nullopt);
  EXPECT_EQ(view->get_raw(absent), std::nullopt);
  EXPECT_EQ(view.calls->reads(), 2);
}

TEST_P(KeychainBehaviour, WriteReplacesTheItemAndIsServedFromTheCache) {
  const std::string account = device_account("key");
  const View view = fresh();
  view->set_raw(account, "alt");
  view->set_raw(account, "neu");
  EXPECT_EQ(view->get_raw(account), "neu");
  EXPECT_EQ(view.calls->reads(), 0);
  EXPECT_EQ(fresh()->get_raw(account), "neu");
}

TEST_P(KeychainBehaviour, DeleteSucceedsWithoutItemAndCachesTheAbsence) {
  const std::string never = device_account("never");
  const std::string stored = device_account("stored");
  const View view = fresh();
  EXPECT_NO_THROW(view->remove(never));
  EXPECT_EQ(view->get_raw(never), std::nullopt);

  view->set_raw(stored, "x");
  view->remove(stored);
  EXPECT_EQ(view->get_raw(stored), std::nullopt);
  EXPECT_EQ(view.calls->reads(), 0);
  EXPECT_EQ(fresh()->get_raw(stored), std::nullopt);

  // The cache is never refreshed: a change made elsewhere is not seen.
  fresh()->set_raw(never, "spaeter");
  EXPECT_EQ(view->get_raw(never), std::nullopt);
}

TEST_P(KeychainBehaviour, KeepsDataAndAccountNamesExactly) {
  struct Item {
    std::string account;
    std::string data;
  };
  const std::string server = unique_in_test("srv");
  const Item items[] = {
      {account_for(scope::Tag{server, "tag:a|b"}, ConnectKind::Ssh), std::string("nul\0byte", 8)},
      {account_for(scope::Tag{server, "tag:a"}, ConnectKind::Ssh), "Grüße \xff\xfe"},
      {account_for(scope::User{server, "jörg"}, ConnectKind::Vnc), ""},
      {account_for(scope::User{server, "jörg"}, ConnectKind::Rdp), "anders"},
      {"api|" + server, "hskey-0123456789"},
  };
  const View writer = fresh();
  for (const Item& item : items) writer->set_raw(item.account, item.data);
  const View reader = fresh();
  for (const Item& item : items) EXPECT_EQ(reader->get_raw(item.account), item.data) << item.account;
}

TEST_P(KeychainBehaviour, CredentialItemsReadBackOrGiveNone) {
  const std::string good = device_account("good");
  const std::string partial = device_account("partial");
  const Credential credential{"ad\"min\\", "pa ss\nwört"};
  fresh()->set_raw(good, encode_credential(credential));
  fresh()->set_raw(partial, R"({"username":"admin"})");

  const View view = fresh();
  EXPECT_EQ(view->get_credential(good), credential);
  EXPECT_EQ(view->get_credential(partial), std::nullopt);
  EXPECT_EQ(view->get_credential(device_account("missing")), std::nullopt);
  // Unreadable data is no error and stays cached as it is.
  EXPECT_EQ(view->get_raw(partial), R"({"username":"admin"})");
  EXPECT_EQ(view.calls->reads(), 3);
}

} // namespace tdw::keychain
