// The reader of config.json on any text; what it reads is written again and
// must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = tdw::config::from_json(text);
  if (!config) return 0;
  auto again = tdw::config::from_json(tdw::config::to_json(config.value()));
  if (!again || !(again.value() == config.value())) std::abort();
  return 0;
}
