/*
 * Serializes a Boost.JSON value as compact text in which every object, however deeply nested,
 * lists its members in key order; write recurses through objects and arrays, and only keys and
 * scalar values go through bj::serialize, which supplies their quoting and escaping.
 */
#include "demo/json_write.h"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <vector>

namespace tdw::demo {
namespace {

namespace bj = boost::json;

void write(std::string& out, const bj::value& value) {
  if (const bj::object* object = value.if_object()) {
    std::vector<const bj::key_value_pair*> members;
    members.reserve(object->size());
    for (const bj::key_value_pair& member : *object) members.push_back(&member);
    // string_view compares keys as unsigned bytes, and the stable sort keeps members with equal
    // keys in their stored order; for example {"b":1,"a":{"d":2,"c":3}} is written as
    // {"a":{"c":3,"d":2},"b":1}.
    std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
      return std::string_view(a->key()) < std::string_view(b->key());
    });
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i != 0) out += ',';
      out += bj::serialize(members[i]->key());
      out += ':';
      write(out, members[i]->value());
    }
    out += '}';
  } else if (const bj::array* array = value.if_array()) {
    out += '[';
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i != 0) out += ',';
      write(out, (*array)[i]);
    }
    out += ']';
  } else {
    out += bj::serialize(value);
  }
}

} // namespace

std::string write_sorted(const boost::json::value& value) {
  std::string out;
  write(out, value);
  return out;
}

} // namespace tdw::demo
