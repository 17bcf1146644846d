// The strict JSON reader on any text: the parse, every value of the document
// visited as a reader would (kinds, scalars, places in the text), and the
// check of what follows the top-level value.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "json/document.h"
#include "json/read.h"

namespace {

using namespace tdw::json;

void visit_scalar(Value v) {
  (void)v.describe();
  switch (v.kind()) {
    case Kind::Bool: (void)v.get_bool(); break;
    case Kind::UInt: (void)v.get_uint(); break;
    case Kind::NegInt: (void)v.get_int(); break;
    case Kind::Float: (void)v.get_float(); break;
    case Kind::String: (void)read_string(v); break;
    default: break;
  }
}

// Every value, without recursion (the text may nest to any depth).
void visit_all(Value root) {
  std::vector<std::variant<ArrayCursor, ObjectCursor>> open;
  const auto enter = [&](Value v) {
    switch (v.kind()) {
      case Kind::Array: (void)v.size(); open.emplace_back(ArrayCursor(v)); break;
      case Kind::Object: (void)v.size(); open.emplace_back(ObjectCursor(v)); break;
      default: visit_scalar(v);
    }
  };
  enter(root);
  while (!open.empty()) {
    if (auto* elements = std::get_if<ArrayCursor>(&open.back())) {
      if (!elements->next()) {
        open.pop_back();
        continue;
      }
      enter(elements->value());
    } else {
      auto& members = std::get<ObjectCursor>(open.back());
      if (!members.next()) {
        open.pop_back();
        continue;
      }
      (void)members.key();
      enter(members.value());
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Document doc = Document::parse(text);
    visit_all(doc.root());
    doc.finish();
  } catch (const Error& e) {
    (void)e.text();
  }
  return 0;
}
