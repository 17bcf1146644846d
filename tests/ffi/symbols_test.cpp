/*
 * Checks that the shared library's dynamic symbol table holds the interface and nothing else.
 * expected_exports builds the expected set from a fixed list of buffer, contract, handle and
 * future functions. It adds a call and its checksum export for every row of
 * tidewell_core_exports.def. The test reads the library's defined dynamic symbols through nm and
 * compares the two sets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/build_paths.h"
#include "tidewell_core.h"

namespace {

// Every function the shared library exports: the table's functions with
// their checksums, and the fixed families.
std::set<std::string> expected_exports() {
  std::set<std::string> names = {
      "tidewell_core_buffer_from_bytes",
      "tidewell_core_buffer_free",
      "tidewell_core_contract_version",
      "tidewell_core_fn_clone_core",
      "tidewell_core_fn_free_core",
      "tidewell_core_fn_clone_vncsession",
      "tidewell_core_fn_free_vncsession",
      "tidewell_core_fn_clone_vncdelegate",
      "tidewell_core_fn_free_vncdelegate",
      "tidewell_core_fn_init_callback_vtable_vncdelegate",
      "tidewell_core_future_poll_buffer",
      "tidewell_core_future_complete_buffer",
      "tidewell_core_future_free_buffer",
      "tidewell_core_future_poll_void",
      "tidewell_core_future_complete_void",
      "tidewell_core_future_free_void",
  };
// Each table row yields two names, the call itself and its checksum export, so a row added to the
// definition file adds two expected exports.
#define TDW_TABLE_ENTRY(function)                  \
  names.insert("tidewell_core_fn_" function);      \
  names.insert("tidewell_core_checksum_" function);
// These take the same parameters as the rows of tidewell_core_exports.def but use only the name
// parts; the checksum values and signatures play no part here.
#define TDW_CORE_METHOD(op, mode, fails, rcls, rtype, checksum) TDW_TABLE_ENTRY("method_core_" #op)
#define TDW_DELEGATE_METHOD(op, checksum) TDW_TABLE_ENTRY("method_vncdelegate_" #op)
#define TDW_VNC_METHOD(op, rcls, rtype, checksum) TDW_TABLE_ENTRY("method_vncsession_" #op)
#define TDW_CONSTRUCTOR(object, op, checksum) TDW_TABLE_ENTRY("constructor_" #object "_" #op)
#include "tidewell_core_exports.def"
#undef TDW_TABLE_ENTRY
  return names;
}

TEST(SharedLibrary, ExportsExactlyTheInterface) {
  // --defined-only leaves out the symbols the library imports, so only what it provides is
  // compared.
  const std::string command = std::string("nm -D --defined-only ") + tdw::test::ffi_library();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64], type[8], name[400];
    // Lines that do not split into three fields are skipped; each width is one less than its
    // buffer, leaving room for the terminating null.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) exported.insert(name);
  }
  // A nonzero exit from nm, such as for a missing library, fails here instead of leaving an empty
  // set to compare.
  ASSERT_EQ(pclose(pipe), 0);
  const auto expected = expected_exports();
  // The count pins the size of the interface: 16 fixed names plus two per row gives 150, that is
  // 67 rows if no name repeats.
  EXPECT_EQ(expected.size(), 150u);
  EXPECT_EQ(exported, expected);
}

} // namespace
