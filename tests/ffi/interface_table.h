#pragma once

// The interface table as data: every checksum export with its value and the
// signature text from which the core's own checksums are computed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tidewell_core.h"

namespace tdw::ffi::testing {

struct ChecksumEntry {
  std::string_view function;  // the covered function, without tidewell_core_fn_
  std::uint16_t value;        // what tidewell_core_checksum_<function> returns
  std::uint16_t (*export_fn)();
  std::string_view signature; // the function's row of the interface table
};

// FNV-1a over the signature with white space left out, folded to 16 bits.
constexpr std::uint16_t signature_checksum(std::string_view signature) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : signature) {
    if (c == ' ') continue;
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

#define TDW_TEST_STR_(...) #__VA_ARGS__
#define TDW_TEST_STR(...) TDW_TEST_STR_(__VA_ARGS__)
#define TDW_TEST_SIG_ARG(cls, type, name) name : cls type,

// In the order in which the other side compares them.
inline const std::vector<ChecksumEntry>& checksum_table() {
  static const std::vector<ChecksumEntry> table = {
#define TDW_CORE_METHOD(op, mode, fails, rcls, rtype, checksum)                                  \
  {"method_core_" #op, checksum, &tidewell_core_checksum_method_core_##op,                       \
   "method_core_" #op "(" TDW_TEST_STR(TDW_ARGS_method_core_##op(TDW_TEST_SIG_ARG)) ") -> " #rcls \
   " " #rtype " " #mode " " #fails},
#define TDW_DELEGATE_METHOD(op, checksum)                                              \
  {"method_vncdelegate_" #op, checksum, &tidewell_core_checksum_method_vncdelegate_##op, \
   "method_vncdelegate_" #op "(" TDW_TEST_STR(TDW_ARGS_method_vncdelegate_##op(TDW_TEST_SIG_ARG)) ")"},
#define TDW_VNC_METHOD(op, rcls, rtype, checksum)                                          \
  {"method_vncsession_" #op, checksum, &tidewell_core_checksum_method_vncsession_##op,     \
   "method_vncsession_" #op "(" TDW_TEST_STR(TDW_ARGS_method_vncsession_##op(TDW_TEST_SIG_ARG)) \
   ") -> " #rcls " " #rtype},
#define TDW_CONSTRUCTOR(object, op, checksum)                                                     \
  {"constructor_" #object "_" #op, checksum, &tidewell_core_checksum_constructor_##object##_##op, \
   "constructor_" #object "_" #op "(" TDW_TEST_STR(TDW_ARGS_constructor_##object##_##op(          \
       TDW_TEST_SIG_ARG)) ")"},
#include "tidewell_core_exports.def"
  };
  return table;
}

} // namespace tdw::ffi::testing
