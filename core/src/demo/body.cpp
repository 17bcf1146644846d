/*
 * Turns a request body into a Boost.JSON value by parsing it with the core's own json::Document
 * and copying the result. The copy walks the document with an explicit stack of Open entries
 * instead of recursion, so deep nesting costs heap memory rather than call stack. Every value,
 * scalar or container, takes its memory from the caller's storage.
 */
#include "demo/body.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/document.h"

namespace tdw::demo {
namespace {

namespace bj = boost::json;

// Null and any kind not listed here become null.
bj::value scalar(json::Value v, const bj::storage_ptr& storage) {
  switch (v.kind()) {
    case json::Kind::Bool: return bj::value(v.get_bool(), storage);
    case json::Kind::UInt: return bj::value(v.get_uint(), storage);
    case json::Kind::NegInt: return bj::value(v.get_int(), storage);
    case json::Kind::Float: return bj::value(v.get_float(), storage);
    case json::Kind::String: return bj::value(bj::string(v.get_string(), storage));
    default: return bj::value(nullptr, storage);
  }
}

// One container being filled, with the key under which it goes into its own
// container (unused inside an array).
struct Open {
  bj::value node;
  std::variant<json::ArrayCursor, json::ObjectCursor> members;
  std::string key;
};

// Copies the document's value without recursion: containers wait on a stack
// of their own while their members are copied.
bj::value copy(json::Value root, const bj::storage_ptr& storage) {
  bj::value result(nullptr, storage);
  std::vector<Open> open;
  // Puts a finished value where it belongs. With no open container it becomes the result, which
  // happens only for the root. Inside an array the key is ignored.
  const auto place = [&](bj::value value, std::string key) {
    if (open.empty()) {
      result = std::move(value);
    } else if (bj::array* array = open.back().node.if_array()) {
      array->push_back(std::move(value));
    } else {
      open.back().node.as_object().insert_or_assign(key, std::move(value)); // a repeated key keeps the later value
    }
  };
  // Containers are pushed empty and filled later by the loop, while scalars are placed at once.
  const auto enter = [&](json::Value v, std::string key) {
    switch (v.kind()) {
      case json::Kind::Array:
        open.push_back({bj::value(bj::array(storage)), json::ArrayCursor(v), std::move(key)});
        break;
      case json::Kind::Object:
        open.push_back({bj::value(bj::object(storage)), json::ObjectCursor(v), std::move(key)});
        break;
      default:
        place(scalar(v, storage), std::move(key));
    }
  };

  enter(root, {});
  // Each turn takes one member from the innermost open container, or pops that container into its
  // parent when it has none left. For [1,{"a":2}] the array opens, 1 is placed, the object opens,
  // 2 goes under "a", the object closes into the array, and the array closes into result.
  while (!open.empty()) {
    std::optional<json::Value> member;
    std::string key;
    if (auto* elements = std::get_if<json::ArrayCursor>(&open.back().members)) {
      if (elements->next()) member = elements->value();
    } else if (auto& members = std::get<json::ObjectCursor>(open.back().members); members.next()) {
      member = members.value();
      key = std::string(members.key());
    }
    if (member) {
      enter(*member, std::move(key));
      continue;
    }
    Open done = std::move(open.back());
    open.pop_back();
    place(std::move(done.node), std::move(done.key));
  }
  return result;
}

} // namespace

bj::value read_body(std::string_view text, bj::storage_ptr storage) {
  try {
    const json::Document doc = json::Document::parse(text);
    bj::value value = copy(doc.root(), storage);
    // finish runs after the copy and inside the try, so a json::Error it throws also makes the
    // body null.
    doc.finish();
    return value;
  } catch (const json::Error&) {
    return bj::value(nullptr, std::move(storage));
  }
}

} // namespace tdw::demo
