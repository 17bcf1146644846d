#pragma once

// The call status of the core API and the guard that keeps every exception
// on this side of it.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "error.h"
#include "tidewell_core.h"

namespace tdw::ffi {

enum : std::int8_t {
  kStatusSuccess = 0,
  kStatusError = 1,      // a CoreError
  kStatusUnexpected = 2, // an unreadable argument or an internal fault
  kStatusCancelled = 3,  // the result of an asynchronous call is not available
};

// A fault raised on purpose to end the work it happens in. Deliberately not
// a std::exception: code that turns standard exceptions into failure reports
// of its own (a VNC session task does) must not swallow it.
class Fault {
 public:
  explicit Fault(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept { return text_.c_str(); }

 private:
  std::string text_;
};

// An argument that could not be read.
class ArgError : public std::exception {
 public:
  ArgError(std::string_view name, std::string_view reader_text);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The text of a fault: what() of a Fault or a standard exception, else
// "Unknown panic!".
std::string fault_text(const std::exception_ptr& fault);

// The error as it crosses: kind number and display text.
TidewellCoreBuffer lower_error(const CoreError& error);

// Code 1 with the lowered error; code 2 alone when even that fails.
void report_error(TidewellCoreCallStatus* status, const CoreError& error) noexcept;
// Code 2 with the fault's text; the caller's buffer stays when that fails.
void report_fault(TidewellCoreCallStatus* status, const std::exception_ptr& fault) noexcept;

// Runs `body`: on a CoreError the status gets code 1, on any other exception
// (unreadable arguments included) code 2, and the empty result is returned.
template <class F>
auto guarded(TidewellCoreCallStatus* status, F&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (const CoreError& error) {
    report_error(status, error);
  } catch (...) {
    report_fault(status, std::current_exception());
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// For an operation without an error result: a CoreError it raises anyway is
// an internal fault (code 2 with its text), never an error result.
template <class F>
decltype(auto) without_error_result(F&& body) {
  try {
    return body();
  } catch (const CoreError& error) {
    throw std::runtime_error(error.message());
  }
}

} // namespace tdw::ffi
