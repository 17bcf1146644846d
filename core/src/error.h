#pragma once

// CoreError: the core's one error type. Inside the core it is thrown; at the
// core API it travels as its kind and its display text.

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

#include "tidewell_core/enums.h"

namespace tdw {

// How an HTTP exchange failed, in the order in which the conversion tests it.
enum class HttpFailure : std::uint8_t {
  Timeout, // connect or whole-request time-out
  Connect, // the connection could not be established
  Decode,  // the response body could not be decoded
  Other,
};

class CoreError : public std::exception {
 public:
  CoreError(ErrorKind kind, std::string detail);

  static CoreError config(std::string detail) { return {ErrorKind::Config, std::move(detail)}; }
  static CoreError tailscale(std::string detail) { return {ErrorKind::Tailscale, std::move(detail)}; }
  static CoreError api(std::string detail) { return {ErrorKind::Api, std::move(detail)}; }
  static CoreError unauthorized() { return {ErrorKind::Unauthorized, {}}; }
  static CoreError network(std::string detail) { return {ErrorKind::Network, std::move(detail)}; }
  static CoreError keychain(std::string detail) { return {ErrorKind::Keychain, std::move(detail)}; }
  static CoreError launch(std::string detail) { return {ErrorKind::Launch, std::move(detail)}; }
  static CoreError not_found(std::string detail) { return {ErrorKind::NotFound, std::move(detail)}; }
  static CoreError vnc(std::string detail) { return {ErrorKind::Vnc, std::move(detail)}; }

  // A failed file-system or process call: Config with the German text of the
  // system's error number and " (Code N)", e.g. "Kein Speicherplatz mehr frei
  // (Code 28)"; a number without a text of its own reads "Systemfehler (Code
  // N)", a code of another kind its German text (error_text.h).
  static CoreError from_io_error(const std::error_code& code);
  static CoreError from_io_error(const std::system_error& error);
  static CoreError from_errno(int errno_value);
  static CoreError from_http_error(HttpFailure failure, const std::string& description);

  ErrorKind kind() const { return kind_; }
  // The carried text (empty for Unauthorized).
  const std::string& detail() const { return detail_; }
  // The display text the user reads, e.g. "Headscale-API: …".
  const std::string& message() const { return display_; }
  const char* what() const noexcept override { return display_.c_str(); }

  bool operator==(const CoreError& other) const {
    return kind_ == other.kind_ && detail_ == other.detail_;
  }

 private:
  ErrorKind kind_;
  std::string detail_;
  std::string display_;
};

} // namespace tdw
