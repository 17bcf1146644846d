// The keychain against a real gnome-keyring. Runs only inside
// scripts/with-keyring.sh, which gives it a private bus and a throw-away
// keyring; anywhere else the process stops before it touches any bus.

#define SECRET_API_SUBJECT_TO_CHANGE 1 // secret_service_encode_dbus_secret
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "error.h"
#include "support/keychain_behaviour.h"
#include "keychain/secret_service.h"
#include "util.h"

namespace tdw::keychain {
namespace {

// Runs the shared KeychainBehaviour suite against the real Secret Service store.
INSTANTIATE_TEST_SUITE_P(
    SecretService, KeychainBehaviour,
    ::testing::Values(StoreCase{"SecretService", [] { return std::make_shared<SecretServiceStore>(); }}),
    [](const auto& test) { return test.param.name; });

// Builds an account name the way the keychain does, for an SSH connection to a device whose name
// comes from unique_in_test(part).
std::string unique(const std::string& part) {
  return account_for(scope::Device{unique_in_test(part)}, ConnectKind::Ssh);
}

// Turns a release function into a unique_ptr deleter type, so each GLib pointer type below is
// released by its own matching call.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
void unref_object(GObject* o) { g_object_unref(o); }
// Frees the list and drops the reference of each item in it.
void free_items(GList* l) { g_list_free_full(l, g_object_unref); }
void unref_hash(GHashTable* h) { g_hash_table_unref(h); }
void unref_value(SecretValue* v) { secret_value_unref(v); }
void unref_variant(GVariant* v) { g_variant_unref(v); }
using ItemsPtr = std::unique_ptr<GList, Deleter<GList, free_items>>;
using HashPtr = std::unique_ptr<GHashTable, Deleter<GHashTable, unref_hash>>;
using ValuePtr = std::unique_ptr<SecretValue, Deleter<SecretValue, unref_value>>;
using VariantPtr = std::unique_ptr<GVariant, Deleter<GVariant, unref_variant>>;
using ObjectPtr = std::unique_ptr<GObject, Deleter<GObject, unref_object>>;

// Opens one Secret Service connection with a session, once per process. A function-local static's
// initialiser runs only once, even across threads, so every test, including the threaded one,
// shares this connection. If no connection can be had, the process aborts and prints the reason.
SecretService* service() {
  static SecretService* const s = [] {
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (svc == nullptr) {
      std::fprintf(stderr, "no Secret Service: %s\n", error->message);
      std::abort();
    }
    return svc;
  }();
  return s;
}

// The table has no destroy functions and stores the pointer into account's buffer, so it must not
// outlive account. "service" is added only when asked for, with kSecretService.
HashPtr attributes_of(const std::string& account, bool with_service) {
  HashPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  if (with_service)
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(kSecretService));
  return attributes;
}

// Every item in any collection whose "account" attribute is the account,
// whoever wrote it.
ItemsPtr items_of(const std::string& account) {
  // Searching by account alone also finds items whose service attribute differs or is missing.
  const HashPtr attributes = attributes_of(account, false);
  GError* error = nullptr;
  // SECRET_SEARCH_ALL returns every match rather than only the first. LOAD_SECRETS fetches the
  // values so that secret_item_get_secret can return them later.
  ItemsPtr items(secret_service_search_sync(
      service(), nullptr, attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error));
  // gtest streams the message only when the check fails, so error->message is read only when error
  // is set.
  EXPECT_EQ(error, nullptr) << error->message;
  return items;
}

// Two writes to one account must leave one item, labelled "Tidewell: " plus the account, with the
// service and account attributes and the second value.
TEST(KeyringItems, CarryServiceAccountAndLabelOnly) {
  const std::string account = unique("attrs");
  Keychain keychain(std::make_unique<SecretServiceStore>());
  keychain.set_raw(account, "eins");
  keychain.set_raw(account, "zwei");

  const ItemsPtr items = items_of(account);
  ASSERT_EQ(g_list_length(items.get()), 1u) << "a second write must replace the item";
  SecretItem* item = SECRET_ITEM(items->data);
  char* label = secret_item_get_label(item);
  EXPECT_STREQ(label, ("Tidewell: " + account).c_str());
  g_free(label);
  // secret_item_get_attributes hands back a table that the HashPtr now releases.
  HashPtr attributes(secret_item_get_attributes(item));
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes.get(), "service")),
               "app.tidewell.Tidewell");
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes.get(), "account")),
               account.c_str());
  const ValuePtr value(secret_item_get_secret(item));
  ASSERT_TRUE(value);
  EXPECT_STREQ(secret_value_get_text(value.get()), "zwei");
}

// secret-tool writes an item with the same attributes the keychain uses, and a keychain must read
// it, overwrite it in place and then delete it. Each step uses a new Keychain, so no step sees
// what an earlier instance read.
TEST(KeyringItems, ItemsWrittenByOtherProgramsAreFoundAndReplaced) {
  const std::string account = unique("outside");
  const std::string command = "secret-tool store --label=outside service app.tidewell.Tidewell account " +
                              util::shell_quote(account);
  FILE* tool = ::popen(command.c_str(), "w");
  ASSERT_NE(tool, nullptr);
  // The secret goes to secret-tool on stdin. pclose waits for the tool and yields its exit status,
  // 0 on success.
  std::fputs("von aussen", tool);
  ASSERT_EQ(::pclose(tool), 0);

  EXPECT_EQ(Keychain(std::make_unique<SecretServiceStore>()).get_raw(account), "von aussen");
  Keychain(std::make_unique<SecretServiceStore>()).set_raw(account, "von innen");
  {
    const ItemsPtr items = items_of(account);
    ASSERT_EQ(g_list_length(items.get()), 1u) << "no second item may hold older data";
    const ValuePtr value(secret_item_get_secret(SECRET_ITEM(items->data)));
    ASSERT_TRUE(value);
    EXPECT_STREQ(secret_value_get_text(value.get()), "von innen");
  }
  Keychain(std::make_unique<SecretServiceStore>()).remove(account);
  EXPECT_EQ(g_list_length(items_of(account).get()), 0u);
}

// A collection of its own, created and unlocked with a known password without
// any prompt, so that locking it disturbs no other test.
std::string make_collection(const std::string& name) {
  // Length -1 makes libsecret take the string up to its terminating NUL.
  const ValuePtr password(secret_value_new("pw", -1, "text/plain"));
  // The password is encoded for the open session as an (oayays) secret to match the method's
  // signature.
  GVariant* secret = secret_service_encode_dbus_secret(service(), password.get());
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string(name.c_str()));
  GError* error = nullptr;
  // A gnome-keyring-specific method creates the collection with this master password, without a
  // prompt.
  VariantPtr reply(g_dbus_proxy_call_sync(
      G_DBUS_PROXY(service()), "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface.CreateWithMasterPassword",
      g_variant_new("(a{sv}@(oayays))", &properties, secret), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      &error));
  if (!reply) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    // An empty path tells the caller that creation failed; the caller asserts on it.
    return {};
  }
  const char* path = nullptr;
  // "&o" borrows the path from reply, and it is copied into the returned string before reply is
  // released.
  g_variant_get(reply.get(), "(&o)", &path);
  return path;
}

// An item in a locked collection whose unlock prompt nobody answers must raise an error on read,
// write and remove. Reading twice shows that the first failure is not remembered as an absent
// item.
TEST(KeyringItems, ALockedItemIsAnErrorNotAnAbsence) {
  const std::string account = unique("locked");
  const std::string path = make_collection(unique("collection"));
  ASSERT_FALSE(path.empty());

  GError* error = nullptr;
  ObjectPtr collection(G_OBJECT(secret_collection_new_for_dbus_path_sync(
      service(), path.c_str(), SECRET_COLLECTION_NONE, nullptr, &error)));
  ASSERT_TRUE(collection) << error->message;
  const HashPtr attributes = attributes_of(account, true);
  const ValuePtr secret(secret_value_new("gesperrt", -1, "text/plain"));
  ObjectPtr item(G_OBJECT(secret_item_create_sync(SECRET_COLLECTION(collection.get()), nullptr,
                                                  attributes.get(), "locked", secret.get(),
                                                  SECRET_ITEM_CREATE_NONE, nullptr, &error)));
  ASSERT_TRUE(item) << error->message;
  // A one-element GList on the stack naming the collection. lock_sync returns how many objects it
  // locked, so 1 means this collection.
  GList objects{collection.get(), nullptr, nullptr};
  ASSERT_EQ(secret_service_lock_sync(service(), &objects, nullptr, nullptr, &error), 1);

  // Nobody can answer the unlock prompt here: as if the user dismissed it.
  Keychain keychain(std::make_unique<SecretServiceStore>());
  // Attempt 0 checks the first read, and attempt 1 checks a repeat read after that read failed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)keychain.get_raw(account);
      ADD_FAILURE() << "a locked item read as " << (attempt == 0 ? "data or none" : "cached");
    } catch (const CoreError& e) {
      EXPECT_EQ(e.message(), "Schlüsselbund: Der Schlüsselbund ist gesperrt und wurde nicht entsperrt");
    }
  }
  EXPECT_THROW(keychain.set_raw(account, "neu"), CoreError);
  EXPECT_THROW(keychain.remove(account), CoreError);
}

// Four threads write twelve accounts, thread t taking t, t+4 and t+8. Then four threads read all
// twelve through a second keychain that has loaded nothing yet.
TEST(KeyringItems, ThreadsShareOneKeychain) {
  constexpr int kThreads = 4;
  constexpr int kAccounts = 12;
  std::vector<std::string> accounts;
  for (int i = 0; i < kAccounts; ++i) accounts.push_back(unique(std::to_string(i)));
  const auto value = [](int i) { return "wert " + std::to_string(i); };
  // run starts one thread per index and joins them all, so every write has finished before the
  // reads begin.
  const auto run = [&](const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
    for (auto& thread : threads) thread.join();
  };

  Keychain writer(std::make_unique<SecretServiceStore>());
  run([&](int t) {
    for (int i = t; i < kAccounts; i += kThreads) writer.set_raw(accounts[i], value(i));
  });
  // Every thread reads every account through one cold cache.
  Keychain reader(std::make_unique<SecretServiceStore>());
  run([&](int t) {
    for (int n = 0; n < kAccounts; ++n) {
      // Offsetting by 3t makes the threads start at accounts 0, 3, 6 and 9, so they ask for
      // different accounts at the same moment; for t=3 and n=5, (5+9)%12 gives account 2.
      const int i = (n + t * 3) % kAccounts;
      EXPECT_EQ(reader.get_raw(accounts[i]), value(i));
    }
  });
}

} // namespace
} // namespace tdw::keychain
