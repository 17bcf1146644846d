/*
 * Reads Headscale answer bodies into the core's records through json record layouts. Most answers
 * wrap their payload under one key. For those, read_wrapped builds a one-field layout for a
 * Wrapper<T> at call time, reads the body, and moves the value out. The small templates
 * list_of_values, list_of, list_in_place and one adapt an element or record reader into the field
 * reader that the layout calls with the Wrapper. The version and policy answers have no wrapper
 * and are read straight from the top-level object with constant layouts.
 */
#include "headscale/answers.h"

#include "json/field_readers.h"

namespace tdw::headscale {
namespace {

namespace field = json::field;

// An answer object whose one known key holds the value; `record_name` below
// names it in error texts.
template <class T>
struct Wrapper {
  T value{};
};

// The layout is built on the stack for each call because key and reader vary per answer. It refers
// to the fields array, so both must live until json::read returns. For example, with key "user"
// and body {"user":{…}}, the inner object goes to read_value, and the User is moved out of the
// wrapper. A failed read returns json::read's error as it is.
template <class T>
json::Result<T> read_wrapped(std::string_view body, std::string_view record_name, std::string_view key,
                             void (*read_value)(json::Value, Wrapper<T>&)) {
  const json::Field<Wrapper<T>> fields[] = {{key, read_value}};
  const json::RecordLayout<Wrapper<T>> layout{record_name, fields};
  auto r = json::read(body, [&](json::Value v) { return json::read_record(v, layout); });
  if (!r) return r.error();
  return std::move(r.value().value);
}

// The same over a document parsed before.
template <class T>
json::Result<T> read_wrapped_in(const json::Document& doc, std::string_view record_name, std::string_view key,
                                void (*read_value)(json::Value, Wrapper<T>&)) {
  const json::Field<Wrapper<T>> fields[] = {{key, read_value}};
  const json::RecordLayout<Wrapper<T>> layout{record_name, fields};
  // read_record throws json::Error here, unlike under json::read, so a json::Error from it or from
  // finish() is caught and returned as the Result's error.
  try {
    Wrapper<T> wrapper = json::read_record(doc.root(), layout);
    // doc.finish() runs only after the record has been read in full.
    doc.finish();
    return std::move(wrapper.value);
  } catch (json::Error& e) {
    return std::move(e);
  }
}

// Keeps each node as an unread json::Value. The count is checked against kMaxRecords before
// reserve, so an oversized array fails before any allocation. Any kind other than an array skips
// both and goes straight to read_array.
void list_of_values(json::Value v, Wrapper<std::vector<json::Value>>& w) {
  if (v.kind() == json::Kind::Array) {
    json::check_size(v, json::kMaxRecords, "elements");
    w.value.reserve(v.size());
  }
  json::read_array(v, [&](json::Value e) { w.value.push_back(e); });
}

// For readers that return a whole T; read_vector caps the element count at kMaxRecords.
template <class T, T (*ReadOne)(json::Value)>
void list_of(json::Value v, Wrapper<std::vector<T>>& w) {
  w.value = json::read_vector(v, ReadOne, json::kMaxRecords);
}

// For readers that fill a T in place, as read_node_into does for Node; the same kMaxRecords cap
// applies.
template <class T, void (*ReadOne)(json::Value, T&)>
void list_in_place(json::Value v, Wrapper<std::vector<T>>& w) {
  w.value = json::read_vector_in_place<T>(v, ReadOne, json::kMaxRecords);
}

// A single record under the wrapper key, read by the given value-returning reader.
template <class T, T (*ReadOne)(json::Value)>
void one(json::Value v, Wrapper<T>& w) {
  w.value = ReadOne(v);
}

// The record names such as "struct VersionInfo" are the names these layouts carry into error
// texts.
constexpr json::Field<VersionInfo> kVersionFields[] = {{"version", field::text<&VersionInfo::version>}};
constexpr json::RecordLayout<VersionInfo> kVersion{"struct VersionInfo", kVersionFields};

// updatedAt is read with optional_text, unlike policy, which uses text.
constexpr json::Field<PolicyAnswer> kPolicyFields[] = {
    {"policy", field::text<&PolicyAnswer::policy>},
    {"updatedAt", field::optional_text<&PolicyAnswer::updated_at>},
};
constexpr json::RecordLayout<PolicyAnswer> kPolicy{"struct PolicyResponse", kPolicyFields};

} // namespace

json::Result<VersionInfo> read_version_answer(std::string_view body) {
  return json::read(body, [](json::Value v) { return json::read_record(v, kVersion); });
}

json::Result<std::vector<Node>> read_nodes_answer(std::string_view body) {
  // Nodes are read in place, one element at a time, through read_node_into.
  return read_wrapped<std::vector<Node>>(body, "struct ListNodesResponse", "nodes", list_in_place<Node, read_node_into>);
}

json::Result<std::vector<json::Value>> find_nodes_in_answer(const json::Document& doc) {
  // This uses the same record name and key as read_nodes_answer, so a failure here reads the same;
  // the nodes' own fields are left for read_node_into.
  return read_wrapped_in<std::vector<json::Value>>(doc, "struct ListNodesResponse", "nodes", list_of_values);
}

json::Result<std::vector<User>> read_users_answer(std::string_view body) {
  return read_wrapped<std::vector<User>>(body, "struct ListUsersResponse", "users", list_of<User, read_user>);
}

json::Result<User> read_user_answer(std::string_view body) {
  return read_wrapped<User>(body, "struct CreateUserResponse", "user", one<User, read_user>);
}

json::Result<std::vector<PreAuthKey>> read_preauth_keys_answer(std::string_view body) {
  return read_wrapped<std::vector<PreAuthKey>>(body, "struct ListPreAuthKeysResponse", "preAuthKeys",
                                               list_of<PreAuthKey, read_preauth_key>);
}

json::Result<PreAuthKey> read_preauth_key_answer(std::string_view body) {
  return read_wrapped<PreAuthKey>(body, "struct CreatePreAuthKeyResponse", "preAuthKey",
                                  one<PreAuthKey, read_preauth_key>);
}

json::Result<std::vector<ApiKey>> read_api_keys_answer(std::string_view body) {
  return read_wrapped<std::vector<ApiKey>>(body, "struct ListApiKeysResponse", "apiKeys", list_of<ApiKey, read_api_key>);
}

json::Result<std::string> read_api_key_answer(std::string_view body) {
  // The key itself comes back as a plain string, with no record around it.
  return read_wrapped<std::string>(body, "struct CreateApiKeyResponse", "apiKey",
                                   [](json::Value v, Wrapper<std::string>& w) { w.value = json::read_string(v); });
}

json::Result<std::optional<Node>> read_register_answer(std::string_view body) {
  return read_wrapped<std::optional<Node>>(body, "struct RegisterNodeResponse", "node",
                                           [](json::Value v, Wrapper<std::optional<Node>>& w) {
                                             // read_optional turns a null "node" into std::nullopt
                                             // instead of failing.
                                             w.value = json::read_optional(v, read_node);
                                           });
}

json::Result<PolicyAnswer> read_policy_answer(std::string_view body) {
  return json::read(body, [](json::Value v) { return json::read_record(v, kPolicy); });
}

json::Result<bool> read_ignored_answer(std::string_view body) {
  // json::read still parses the whole body, so malformed JSON fails. The lambda looks at nothing
  // but the value's kind and returns true.
  return json::read(body, [](json::Value v) {
    v.kind();
    return true;
  });
}

} // namespace tdw::headscale
