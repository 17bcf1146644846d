#pragma once

// Compact JSON text with the members of every object in ascending byte order
// of their keys, the form in which the demo server answers.

#include <boost/json/value.hpp>
#include <string>

namespace tdw::demo {

std::string write_sorted(const boost::json::value& value);

} // namespace tdw::demo
