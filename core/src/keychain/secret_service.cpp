#include "keychain/secret_service.h"

#include <libsecret/secret.h>

#include <memory>

#include "error.h"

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
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct HashUnref {
  void operator()(GHashTable* h) const { g_hash_table_unref(h); }
};
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// The error's own text without GDBus's "GDBus.Error:name: " prefix.
std::string text_of(const GError& error) {
  ErrorPtr copy(g_error_copy(&error));
  g_dbus_error_strip_remote_error(copy.get());
  std::string text = copy->message != nullptr ? copy->message : "";
  if (text.empty()) text = "error code " + std::to_string(error.code);
  return text;
}

// Errors that say that nothing on the bus answers for the Secret Service.
bool means_no_service(const GError& error) {
  if (error.domain != G_DBUS_ERROR) return false;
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
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  if (bus == nullptr) {
    const ErrorPtr error(raw);
    throw CoreError::keychain(std::string(kNoService) + "keine D-Bus-Sitzung (" +
                              (error ? text_of(*error) : std::string("unbekannt")) + ")");
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);
}

ServicePtr open_service() {
  require_session_bus();
  GError* error = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!service) fail(error);
  return service;
}

AttributesPtr attributes_for(const std::string& account) {
  return AttributesPtr(secret_attributes_build(&schema(), "service", kSecretService, "account",
                                               account.c_str(), nullptr));
}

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
  ItemListPtr items(secret_service_search_sync(
      service, &schema(), attributes.get(),
      static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK), nullptr, &error));
  if (error != nullptr) fail(error);
  for (GList* it = items.get(); it != nullptr; it = it->next) {
    if (secret_item_get_locked(SECRET_ITEM(it->data))) fail_locked();
  }
  return items;
}

} // namespace

std::optional<std::string> SecretServiceStore::read(const std::string& account) {
  const ServicePtr service = open_service();
  // A locked item is an item that exists: that is a failure, not an absence.
  const ItemListPtr items = unlocked_items(service.get(), account, SECRET_SEARCH_LOAD_SECRETS);
  if (!items) return std::nullopt;
  const ValuePtr value(secret_item_get_secret(SECRET_ITEM(items->data)));
  if (!value) fail_locked();
  gsize size = 0;
  const gchar* bytes = secret_value_get(value.get(), &size);
  return std::string(bytes, size);
}

void SecretServiceStore::write(const std::string& account, std::string_view data) {
  const ServicePtr service = open_service();
  const ValuePtr value(secret_value_new(data.empty() ? "" : data.data(),
                                        static_cast<gssize>(data.size()), "text/plain"));
  GError* error = nullptr;
  // Every existing item of the account gets the new data, also one that
  // another program wrote with further attributes, so no older copy is left
  // for a later read to find.
  const ItemListPtr items = unlocked_items(service.get(), account, SECRET_SEARCH_ALL);
  for (GList* it = items.get(); it != nullptr; it = it->next) {
    if (!secret_item_set_secret_sync(SECRET_ITEM(it->data), value.get(), nullptr, &error))
      fail(error);
  }
  if (items) return;

  // A new item in the default collection, always through the Secret Service
  // itself, never libsecret's file backend.
  const AttributesPtr attributes = attributes_for(account);
  const std::string label = "Tidewell: " + account;
  if (!secret_service_store_sync(service.get(), &schema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                 &error))
    fail(error);
}

void SecretServiceStore::remove(const std::string& account) {
  const ServicePtr service = open_service();
  const ItemListPtr items = unlocked_items(service.get(), account, SECRET_SEARCH_ALL);
  for (GList* it = items.get(); it != nullptr; it = it->next) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, &error)) fail(error);
  }
}

} // namespace tdw::keychain
