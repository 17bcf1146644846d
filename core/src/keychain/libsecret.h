#pragma once

// The functions of libsecret (and of the GIO and GLib it brings along) that
// the Secret Service store calls, loaded with libsecret on first use: a
// process that never touches the keyring does not load them. The headers
// still fix every function's type.

#include <libsecret/secret.h>

#include <string>

namespace tdw::keychain {

struct LibSecret {
  decltype(&secret_service_get_sync) service_get_sync;
  decltype(&secret_service_search_sync) service_search_sync;
  decltype(&secret_service_store_sync) service_store_sync;
  decltype(&secret_attributes_build) attributes_build;
  decltype(&secret_item_get_locked) item_get_locked;
  decltype(&secret_item_get_secret) item_get_secret;
  decltype(&secret_item_set_secret_sync) item_set_secret_sync;
  decltype(&secret_item_delete_sync) item_delete_sync;
  decltype(&secret_value_new) value_new;
  decltype(&secret_value_get) value_get;
  decltype(&secret_value_unref) value_unref;
  decltype(&g_bus_get_sync) bus_get_sync;
  decltype(&g_dbus_connection_set_exit_on_close) connection_set_exit_on_close;
  decltype(&g_dbus_error_quark) dbus_error_quark;
  decltype(&g_dbus_error_strip_remote_error) dbus_error_strip_remote_error;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_copy) error_copy;
  decltype(&g_error_free) error_free;
  decltype(&g_hash_table_unref) hash_table_unref;
  decltype(&g_list_free_full) list_free_full;
};

inline constexpr const char* kLibSecretSoname = "libsecret-1.so.0";

// Loads the library `soname` and every function above from it; throws the
// Keychain error that says why it could not.
LibSecret load_libsecret(const std::string& soname);

// The process's copy, loaded by the first call (thread-safe). A failed load
// throws its error, and the next call tries again.
const LibSecret& libsecret();

} // namespace tdw::keychain
