/*
 * Puts a Secret Service store under a ProbeStore and a Keychain, then runs a read, a write, a
 * delete and a credential read in turn. Each must throw a Keychain CoreError whose message starts
 * with the no-service prefix. The store reads are counted at the end.
 */
#include "keychain_no_service_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "error.h"
#include "keychain/keychain.h"
#include "keychain/secret_service.h"
#include "keychain_test_stores.h"

namespace tdw::keychain {

void expect_no_secret_service() {
  auto probe = std::make_unique<ProbeStore>(std::make_shared<SecretServiceStore>());
  ProbeStore* calls = probe.get();
  Keychain keychain(std::move(probe));
  const std::string account = "dev|kunden/1|ssh";

  const std::pair<const char*, std::function<void()>> operations[] = {
      {"read", [&] { (void)keychain.get_raw(account); }},
      {"write", [&] { keychain.set_raw(account, "geheim"); }},
      {"delete", [&] { keychain.remove(account); }},
      {"read again", [&] { (void)keychain.get_credential(account); }},
  };
  for (const auto& [name, call] : operations) {
    SCOPED_TRACE(name);
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Keychain);
      EXPECT_EQ(e.message().rfind("Schlüsselbund: Kein Secret Service erreichbar: ", 0), 0u)
          << e.message();
    }
  }
  // Two reads prove the failed first read cached nothing: the credential read went to the store
  // again.
  EXPECT_EQ(calls->reads(), 2); // the failures cached nothing
}

} // namespace tdw::keychain
