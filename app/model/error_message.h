#pragma once

// The one rule that turns any failure into text for the user: a CoreError or
// a BoundaryFault gives its display text, a failed system call or a lack of
// memory the German description of the system's error, any other error its
// description.

#include <exception>
#include <string>

namespace tdw::app {

std::string errorMessage(const std::exception_ptr& error);
std::string errorMessage(const std::exception& error);

} // namespace tdw::app
