/*
 * encode_credential writes the two members in a fixed order with Boost.JSON's string serializer.
 * decode_credential feeds the whole input once to a Boost.JSON event parser whose handler,
 * CredentialHandler, tracks the nesting depth. At depth 1, inside the top-level object, it keeps
 * the string values of "username" and "password" and marks the document bad on a top-level
 * non-object, a duplicate or a non-string value. result then yields a credential only when both
 * members were seen and nothing was marked bad.
 */
#include "keychain/credential.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/serialize.hpp>

namespace tdw::keychain {
namespace {

namespace json = boost::json;
using json::error_code;

// Event handler that picks the two members out of a top-level object. It
// never stops the parser; it only records that the document is unusable.
class CredentialHandler {
 public:
  // basic_parser reads these limits from its handler; the largest size_t sets no bound beyond the
  // type's own.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  std::optional<Credential> result() const {
    if (bad_ || !username_ || !password_) return std::nullopt;
    return Credential{*username_, *password_};
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code&) {
    // An object as a member's value is a wrong type only when that member is username or password.
    if (depth_ == 1) member_not_string();
    ++depth_;
    return true;
  }
  bool on_object_end(std::size_t, error_code&) {
    --depth_;
    return true;
  }
  bool on_array_begin(error_code&) {
    scalar_or_array();
    ++depth_;
    return true;
  }
  bool on_array_end(std::size_t, error_code&) {
    --depth_;
    return true;
  }

  // A key can arrive in pieces; parts gather in key_, and on_key delivers the last piece.
  bool on_key_part(json::string_view s, std::size_t, error_code&) {
    if (depth_ == 1) key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, error_code&) {
    if (depth_ != 1) return true;
    key_.append(s.data(), s.size());
    // target_ names the member that the next string at depth 1 fills; any other key leaves it
    // null, so its value is ignored.
    target_ = key_ == "username" ? &username_ : key_ == "password" ? &password_ : nullptr;
    if (target_ != nullptr && target_->has_value()) bad_ = true; // member given twice
    key_.clear();
    return true;
  }

  bool on_string_part(json::string_view s, std::size_t, error_code&) {
    if (depth_ == 1 && target_ != nullptr) text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(json::string_view s, std::size_t, error_code&) {
    // A bare string as the whole document is not an object.
    if (depth_ == 0) bad_ = true;
    // Strings nested deeper, or under other keys, are skipped.
    if (depth_ != 1 || target_ == nullptr) return true;
    text_.append(s.data(), s.size());
    *target_ = std::move(text_);
    text_.clear();
    // Reset so that a later value cannot overwrite the member.
    target_ = nullptr;
    return true;
  }

  // Number pieces are ignored; the finished number's event below decides.
  bool on_number_part(json::string_view, error_code&) { return true; }
  bool on_int64(std::int64_t, json::string_view, error_code&) { return scalar_or_array(); }
  bool on_uint64(std::uint64_t, json::string_view, error_code&) { return scalar_or_array(); }
  bool on_double(double, json::string_view, error_code&) { return scalar_or_array(); }
  bool on_bool(bool, error_code&) { return scalar_or_array(); }
  bool on_null(error_code&) { return scalar_or_array(); }
  bool on_comment_part(json::string_view, error_code&) { return true; }
  bool on_comment(json::string_view, error_code&) { return true; }

 private:
  // A value other than an object or a string: wrong at the top level, and as
  // the value of one of the two members.
  bool scalar_or_array() {
    // depth_ 0 means the document itself is this value, so it is not an object.
    if (depth_ == 0) bad_ = true;
    if (depth_ == 1) member_not_string();
    return true;
  }
  void member_not_string() {
    // A pending target means username or password got a non-string value.
    if (target_ != nullptr) bad_ = true;
    target_ = nullptr;
  }

  int depth_ = 0;
  bool bad_ = false;
  std::string key_;
  std::string text_;
  // Points at username_ or password_ of this handler, or is null.
  std::optional<std::string>* target_ = nullptr;
  std::optional<std::string> username_;
  std::optional<std::string> password_;
};

} // namespace

std::string encode_credential(const Credential& credential) {
  std::string out = R"({"username":)";
  // Serializing a string_view gives the quoted, escaped JSON string.
  out += json::serialize(json::string_view(credential.username));
  out += R"(,"password":)";
  out += json::serialize(json::string_view(credential.password));
  out += '}';
  return out;
}

std::optional<Credential> decode_credential(std::string_view data) {
  json::basic_parser<CredentialHandler> parser{json::parse_options{}};
  error_code ec;
  // With "more" false the input is the whole document; used counts the bytes the parser took.
  const std::size_t used = parser.write_some(false, data.data(), data.size(), ec);
  // A short count means input was left after the one value.
  if (ec || used != data.size()) return std::nullopt;
  return parser.handler().result();
}

} // namespace tdw::keychain
