#pragma once

// The one rule that turns any failure into text for the user: a CoreError or
// a BoundaryFault gives its display text, any other error its description.

#include <exception>
#include <string>

namespace tdw::app {

std::string errorMessage(const std::exception_ptr& error);
std::string errorMessage(const std::exception& error);

} // namespace tdw::app
