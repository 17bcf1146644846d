#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::json {

// Writes JSON text in the pretty layout of the configuration file:
// - a container with members: its opening bracket, each member on a line of
//   its own indented by two spaces per level, members separated by a comma at
//   the end of the line, then a line break and the closing bracket indented
//   like the line that opened it; an empty container as "{}" or "[]";
// - an object member as the key, ": " and the value;
// - strings with \" \\ \b \t \n \f \r escaped, other bytes below 0x20 as
//   \u00XX (lowercase hex), every other byte unchanged;
// - no line break after the last closing bracket.
// The caller keeps the structure well-formed (keys only inside objects, one
// top-level value).
class PrettyWriter {
public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  void key(std::string_view k);
  void string(std::string_view s);
  void uint(std::uint64_t n);
  void boolean(bool b);
  void null();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  struct Level {
    bool has_members = false;
  };
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Append `s` as a JSON string (with the escapes above) to `out`.
void append_quoted(std::string& out, std::string_view s);

} // namespace tdw::json
