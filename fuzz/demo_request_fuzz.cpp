// The demo server's reading of a request on any bytes: the head's request
// line and Content-Length, and the body as a JSON value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/json/monotonic_resource.hpp>

#include "demo/body.h"
#include "demo/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tdw::demo::parse_head(text);
  boost::json::monotonic_resource scratch;
  (void)tdw::demo::read_body(text, &scratch);
  return 0;
}
