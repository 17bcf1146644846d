/*
 * Checks once per process that the loaded core library matches these bindings: the contract
 * version first, then each checksum function in the interface table's order against the recorded
 * value, stopping at the first mismatch. Only when both pass is the viewer's callback table handed
 * to the core; any mismatch stops the process with a message.
 */
#include "startup_check.h"

#include <cstdint>

#include "core_functions.h"
#include "fatal.h"
#include "vnc_delegate_table.h"

namespace tdw::bindings {
namespace {

enum class InitializationResult { Passed, ContractVersionMismatch, ChecksumMismatch };

struct ChecksumCheck {
  // A pointer to a CoreFunctions member that is itself a function pointer, called as
  // (core.*function)().
  std::uint16_t (*CoreFunctions::*function)();
  std::uint16_t expected;
};

// In the interface table's order: the core's operations, the receiver's
// event, the session's operations, the two constructors.
constexpr ChecksumCheck kChecksums[] = {
#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  {&CoreFunctions::checksum_method_core_##op, checksum},
#define TDW_DELEGATE_METHOD(op, checksum) {&CoreFunctions::checksum_method_vncdelegate_##op, checksum},
#define TDW_VNC_METHOD(op, result_class, result_type, checksum) \
  {&CoreFunctions::checksum_method_vncsession_##op, checksum},
#define TDW_CONSTRUCTOR(object, op, checksum) \
  {&CoreFunctions::checksum_constructor_##object##_##op, checksum},
#include "tidewell_core_exports.def"
};
// A row added to or dropped from the exports table fails to compile here until this count changes.
static_assert(std::size(kChecksums) == 67);

InitializationResult check_core() {
  const CoreFunctions& core = core_functions();
  if (core.contract_version() != TIDEWELL_CORE_CONTRACT_VERSION)
    return InitializationResult::ContractVersionMismatch;
  for (const ChecksumCheck& check : kChecksums)
    if ((core.*check.function)() != check.expected) return InitializationResult::ChecksumMismatch;
  // Registered only after every check passes, so a mismatched core never receives the table.
  core.init_callback_vtable_vncdelegate(&vnc_delegate_callback_table());
  return InitializationResult::Passed;
}

} // namespace

void ensure_core_initialized() noexcept {
  // A function-local static, so check_core runs once and later calls reuse its result.
  static const InitializationResult result = check_core();
  switch (result) {
    case InitializationResult::Passed:
      return;
    case InitializationResult::ContractVersionMismatch:
      fatal("The contract version of the core library does not match these bindings. Clean and "
            "rebuild the project.");
    case InitializationResult::ChecksumMismatch:
      fatal("The API checksums of the core library do not match these bindings. Clean and "
            "rebuild the project.");
  }
  fatal("unknown start-up check result");
}

} // namespace tdw::bindings
