#pragma once

// The process's core object. Core holds one reference of the core's handle
// and hands the core a fresh copy of it with every call, so the core object
// lives as long as this object or any call still running on it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tidewell/core_api.h"
#include "tidewell/detail/interface_signatures.h"
#include "tidewell/errors.h"

namespace tdw::bindings {

class Core final : public CoreApi {
 public:
  // Creates the core: loads or creates the configuration in config_dir.
  // Throws CoreError (or BoundaryFault) when the core cannot be created.
  static std::unique_ptr<Core> create(const std::string& config_dir, const std::string& cache_dir,
                                      const std::optional<std::string>& helper_path);

  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core() override;

  // The operations of CoreApi, declared from the core's interface table.
#define TDW_BINDINGS_DECLARE_SYNC(op, result_class, result_type) \
  TDW_BINDINGS_RESULT_##result_class(result_type) op(TDW_BINDINGS_PARAMS(method_core_##op)) override;
#define TDW_BINDINGS_DECLARE_ASYNC(op, result_class, result_type) \
  void op(TDW_BINDINGS_ASYNC_PARAMS(method_core_##op, result_class, result_type)) override;
#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  TDW_BINDINGS_DECLARE_##mode(op, result_class, result_type)
#include "tidewell_core_exports.def"
#undef TDW_BINDINGS_DECLARE_SYNC
#undef TDW_BINDINGS_DECLARE_ASYNC

 private:
  explicit Core(std::uint64_t handle) noexcept : handle_(handle) {}
  // One more reference of the core object, for one call that consumes it.
  std::uint64_t clone_handle() const;

  const std::uint64_t handle_;
};

} // namespace tdw::bindings
