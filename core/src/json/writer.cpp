/*
 * PrettyWriter appends JSON text to one string as its methods are called, and append_quoted writes
 * every string and key with its escapes. Each value-writing method first calls before_value, which
 * writes the comma, line break and indent its position needs. It reads levels_, a stack with one
 * entry per open container recording whether a member was written, and after_key_, which keeps the
 * value after a key on the key's line. open pushes a level after writing its bracket, and close
 * pops it before writing the closing bracket.
 */
#include "json/writer.h"

#include <cassert>
#include <charconv>

namespace tdw::json {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Bytes from 0x20 up, other than quote and backslash, stay in the pending run; this includes
    // every byte from 0x80, so UTF-8 passes through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copy the run before this byte in one append; plain then skips the byte itself.
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    default:
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
      break;
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out.push_back('"');
}

void PrettyWriter::before_value() {
  // The key already wrote the comma and indent, so its value follows ": " on the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;  // the top-level value
  Level& level = levels_.back();
  if (level.has_members) out_.push_back(',');
  level.has_members = true;
  out_.push_back('\n');
  // Indent by the current depth: a member of the top-level object has one level open and gets 2
  // spaces.
  out_.append(2 * levels_.size(), ' ');
}

void PrettyWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  levels_.push_back({});
}

void PrettyWriter::close(char bracket) {
  assert(!levels_.empty());
  // Read before popping, since the level is gone afterwards.
  const bool had_members = levels_.back().has_members;
  levels_.pop_back();
  if (had_members) {
    out_.push_back('\n');
    // After the pop the size is the parent's depth, so the bracket lines up with the line that
    // opened it; an empty container closes right after its opening bracket, as "{}" or "[]".
    out_.append(2 * levels_.size(), ' ');
  }
  out_.push_back(bracket);
}

void PrettyWriter::begin_object() { open('{'); }
void PrettyWriter::end_object() { close('}'); }
void PrettyWriter::begin_array() { open('['); }
void PrettyWriter::end_array() { close(']'); }

void PrettyWriter::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += ": ";
  after_key_ = true;
}

void PrettyWriter::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void PrettyWriter::uint(std::uint64_t n) {
  before_value();
  // 24 bytes hold the 20 digits of the largest uint64, so to_chars cannot run out of room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void PrettyWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void PrettyWriter::null() {
  before_value();
  out_ += "null";
}

} // namespace tdw::json
