/*
 * Loads the libsecret shared library and binds each function the Secret Service store needs into a
 * LibSecret table. A loader failure becomes a Keychain CoreError carrying the loader's message.
 * libsecret() keeps one table for the process in a function-local static built on its first call.
 */
#include "keychain/libsecret.h"

#include "error.h"
#include "os/shared_library.h"

namespace tdw::keychain {

LibSecret load_libsecret(const std::string& soname) {
  try {
    const os::SharedLibrary library(soname);
    // Value-initialised, so every function pointer starts null.
    LibSecret api{};
    // Each bind names the exported symbol for one member; the member's type comes from the
    // libsecret headers.
    library.bind(api.service_get_sync, "secret_service_get_sync");
    library.bind(api.service_search_sync, "secret_service_search_sync");
    library.bind(api.service_store_sync, "secret_service_store_sync");
    library.bind(api.attributes_build, "secret_attributes_build");
    library.bind(api.item_get_locked, "secret_item_get_locked");
    library.bind(api.item_get_secret, "secret_item_get_secret");
    library.bind(api.item_set_secret_sync, "secret_item_set_secret_sync");
    library.bind(api.item_delete_sync, "secret_item_delete_sync");
    library.bind(api.value_new, "secret_value_new");
    library.bind(api.value_get, "secret_value_get");
    library.bind(api.value_unref, "secret_value_unref");
    library.bind(api.bus_get_sync, "g_bus_get_sync");
    library.bind(api.connection_set_exit_on_close, "g_dbus_connection_set_exit_on_close");
    library.bind(api.dbus_error_quark, "g_dbus_error_quark");
    library.bind(api.dbus_error_strip_remote_error, "g_dbus_error_strip_remote_error");
    library.bind(api.object_unref, "g_object_unref");
    library.bind(api.error_copy, "g_error_copy");
    library.bind(api.error_free, "g_error_free");
    library.bind(api.hash_table_unref, "g_hash_table_unref");
    library.bind(api.list_free_full, "g_list_free_full");
    return api;
  } catch (const os::LibraryError& e) {
    // The loader's message becomes the Keychain error's text.
    throw CoreError::keychain(e.what());
  }
}

const LibSecret& libsecret() {
  // The language runs this initialiser once even with concurrent callers; if it throws, the next
  // call runs it again.
  static const LibSecret api = load_libsecret(kLibSecretSoname);
  return api;
}

} // namespace tdw::keychain
