#pragma once

// A request body of the demo server as one JSON value.

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <string_view>

namespace tdw::demo {

// The body as the JSON value it is, nested as deep as it is; null when the
// text is not one JSON value. The value's memory comes from `storage`: a
// deeply nested value is best given a monotonic resource, whose release
// spares it a destruction as deep as its nesting.
boost::json::value read_body(std::string_view text, boost::json::storage_ptr storage);

} // namespace tdw::demo
