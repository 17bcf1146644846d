/*
 * Builds the table of the core library's C functions and chooses which table the bindings call
 * through. The linked table is filled once, at first use, from the export list's macros. A test
 * can install another table through an atomic pointer. core_functions reads that pointer on every
 * call and falls back to the linked table while it is null.
 */
#include "core_functions.h"

#include <atomic>

namespace tdw::bindings {
namespace {

// Release on store and acquire on load make a table filled in before it is installed visible to
// any thread that then reads the pointer.
std::atomic<const CoreFunctions*> g_installed{nullptr};

CoreFunctions make_linked_table() {
  // Value-initialized, so any pointer not assigned below stays null.
  CoreFunctions f{};
  f.buffer_from_bytes = &tidewell_core_buffer_from_bytes;
  f.buffer_free = &tidewell_core_buffer_free;
  f.contract_version = &tidewell_core_contract_version;
  f.clone_core = &tidewell_core_fn_clone_core;
  f.free_core = &tidewell_core_fn_free_core;
  f.clone_vncsession = &tidewell_core_fn_clone_vncsession;
  f.free_vncsession = &tidewell_core_fn_free_vncsession;
  f.future_poll_buffer = &tidewell_core_future_poll_buffer;
  f.future_complete_buffer = &tidewell_core_future_complete_buffer;
  f.future_free_buffer = &tidewell_core_future_free_buffer;
  f.future_poll_void = &tidewell_core_future_poll_void;
  f.future_complete_void = &tidewell_core_future_complete_void;
  f.future_free_void = &tidewell_core_future_free_void;
  f.init_callback_vtable_vncdelegate = &tidewell_core_fn_init_callback_vtable_vncdelegate;
// Each core operation and viewer-session operation gets both its function and its checksum
// function; delegate methods only get a checksum entry.
#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  f.method_core_##op = &tidewell_core_fn_method_core_##op;                     \
  f.checksum_method_core_##op = &tidewell_core_checksum_method_core_##op;
#define TDW_DELEGATE_METHOD(op, checksum) \
  f.checksum_method_vncdelegate_##op = &tidewell_core_checksum_method_vncdelegate_##op;
#define TDW_VNC_METHOD(op, result_class, result_type, checksum)  \
  f.method_vncsession_##op = &tidewell_core_fn_method_vncsession_##op; \
  f.checksum_method_vncsession_##op = &tidewell_core_checksum_method_vncsession_##op;
#define TDW_CONSTRUCTOR(object, op, checksum)                                   \
  f.constructor_##object##_##op = &tidewell_core_fn_constructor_##object##_##op; \
  f.checksum_constructor_##object##_##op = &tidewell_core_checksum_constructor_##object##_##op;
#include "tidewell_core_exports.def"
  return f;
}

} // namespace

const CoreFunctions& linked_core_functions() noexcept {
  // A function-local static: built once, with thread-safe initialization, on the first call.
  static const CoreFunctions table = make_linked_table();
  return table;
}

const CoreFunctions& core_functions() noexcept {
  const CoreFunctions* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : linked_core_functions();
}

// Storing null makes core_functions use the linked table again.
void set_core_functions_for_test(const CoreFunctions* table) noexcept {
  g_installed.store(table, std::memory_order_release);
}

} // namespace tdw::bindings
