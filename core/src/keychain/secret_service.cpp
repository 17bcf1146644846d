#include "keychain/secret_service.h"

#include <memory>

#include "error.h"
#include "keychain/libsecret.h"

namespace tdw::keychain {
namespace {

constexpr const char* kNoService = "Kein Secret Service erreichbar: ";

const SecretSchema& schema() {
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = kSecretService;
    // Items match by "service" and "account" alone, also those that another
    // program wrote without libsecret's schema attribute.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return value;
}

struct GErrorFree {
  void operator()(GError* e) const { libsecret().error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer p) const { libsecret().object_unref(p); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { libsecret().value_unref(v); }
};
struct HashUnref {
  void operator()(GHashTable* h) const { libsecret().hash_table_unref(h); }
};
struct ItemListFree {
  void operator()(GList* l) const { libsecret().list_free_full(l, libsecret().object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// The error's own text without GDBus's "GDBus.Error:name: " prefix.
std::string text_of(const GError& error) {
  ErrorPtr copy(libsecret().error_copy(&error));
  libsecret().dbus_error_strip_remote_error(copy.get());
  std::string text = copy->message != nullptr ? copy->message : "";
  if (text.empty()) text = "error code " + std::to_string(error.code);
  return text;
}

// Errors that say that nothing on the bus answers for the Secret Service.
bool means_no_service(const GError& error) {
  if (error.domain != libsecret().dbus_error_quark()) return false;
  switch (error.code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// Turns a failed call's error (taken over) into the Keychain error.
[[noreturn]] void fail(GError* raw) {
  if (raw == nullptr) throw CoreError::keychain("Vorgang abgebrochen");
  const ErrorPtr error(raw);
  if (means_no_service(*error)) throw CoreError::keychain(kNoService + text_of(*error));
  throw CoreError::keychain(text_of(*error));
}

// The session bus must be there before libsecret is asked anything: without
// it no Secret Service can answer. The process must not end when the bus goes
// away, so the shared connection is told not to.
void require_session_bus() {
  GError* raw = nullptr;
  GDBusConnection* bus = libsecret().bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  if (bus == nullptr) {
    const ErrorPtr error(raw);
    throw CoreError::keychain(std::string(kNoService) + "keine D-Bus-Sitzung (" +
                              (error ? text_of(*error) : std::string("unbekannt")) + ")");
  }
  libsecret().connection_set_exit_on_close(bus, FALSE);
  libsecret().object_unref(bus);
}

ServicePtr open_service() {
  require_session_bus();
  GError* error = nullptr;
  ServicePtr service(libsecret().service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!service) fail(error);
  return service;
}

AttributesPtr attributes_for(const std::string& account) {
  return AttributesPtr(libsecret().attributes_build(&schema(), "service", kSecretService, "account",
                                                   account.c_str(), nullptr));
}

// A search result's item. (The library's SECRET_ITEM cast would call into
// GObject's type system, which is not linked.)
SecretItem* item_of(GList* entry) { return static_cast<SecretItem*>(entry->data); }

[[noreturn]] void fail_locked() {
  throw CoreError::keychain("Der Schlüsselbund ist gesperrt und wurde nicht entsperrt");
}

// The items of the account (the first one found, or with SECRET_SEARCH_ALL
// every one), unlocked: the Secret Service asks the user to unlock locked
// ones, and an item that stays locked (nobody answered the prompt, or the user
// dismissed it) fails the call.
ItemListPtr unlocked_items(SecretService* service, const std::string& account, int flags) {
  const AttributesPtr attributes = attributes_for(account);
  GError* error = nullptr;
  ItemListPtr items(libsecret().service_search_sync(
      service, &schema(), attributes.get(),
      static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK), nullptr, &error));
  if (error != nullptr) fail(error);
  for (GList* it = items.get(); it != nullptr; it = it->next) {
    if (libsecret().item_get_locked(item_of(it))) fail_locked();
  }
  return items;
}

} // namespace

std::optional<std::string> SecretServiceStore::read(const std::string& account) {
  const ServicePtr service = open_service();
  // A locked item is an item that exists: that is a failure, not an absence.
  const ItemListPtr items = unlocked_items(service.get(), account, SECRET_SEARCH_LOAD_SECRETS);
  if (!items) return std::nullopt;
  const ValuePtr value(libsecret().item_get_secret(item_of(items.get())));
  if (!value) fail_locked();
  gsize size = 0;
  const gchar* bytes = libsecret().value_get(value.get(), &size);
  return std::string(bytes, size);
}

void SecretServiceStore::write(const std::string& account, std::string_view data) {
  const ServicePtr service = open_service();
  const ValuePtr value(libsecret().value_new(data.empty() ? "" : data.data(),
                                        static_cast<gssize>(data.size()), "text/plain"));
  GError* error = nullptr;
  // Every existing item of the account gets the new data, also one that
  // another program wrote with further attributes, so no older copy is left
  // for a later read to find.
  const ItemListPtr items = unlocked_items(service.get(), account, SECRET_SEARCH_ALL);
  for (GList* it = items.get(); it != nullptr; it = it->next) {
    if (!libsecret().item_set_secret_sync(item_of(it), value.get(), nullptr, &error))
      fail(error);
  }
  if (items) return;

  // A new item in the default collection, always through the Secret Service
  // itself, never libsecret's file backend.
  const AttributesPtr attributes = attributes_for(account);
  const std::string label = "Tidewell: " + account;
  if (!libsecret().service_store_sync(service.get(), &schema(), attributes.get(),
                                     SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                     &error))
    fail(error);
}

void SecretServiceStore::remove(const std::string& account) {
  const ServicePtr service = open_service();
  const ItemListPtr items = unlocked_items(service.get(), account, SECRET_SEARCH_ALL);
  for (GList* it = items.get(); it != nullptr; it = it->next) {
    GError* error = nullptr;
    if (!libsecret().item_delete_sync(item_of(it), nullptr, &error)) fail(error);
  }
}

} // namespace tdw::keychain
