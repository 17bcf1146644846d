#include "utf8.h"

namespace tdw::bindings {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the valid sequence at `i`, or 0 and the length of its maximal
// invalid part (at least 1) in `skip`.
std::size_t valid_length(std::span<const std::uint8_t> bytes, std::size_t i, std::size_t& skip) {
  const std::uint8_t lead = bytes[i];
  std::size_t need = 0;
  std::uint8_t low = 0x80, high = 0xBF; // range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    skip = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= bytes.size()) break;
    const std::uint8_t b = bytes[i + k];
    const bool ok = k == 1 ? (b >= low && b <= high) : continuation(b);
    if (!ok) break;
  }
  if (k > need) return need + 1;
  skip = k;
  return 0;
}

// Where the first invalid sequence starts; the size when there is none.
std::size_t first_fault(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t skip = 0;
    const std::size_t n = valid_length(bytes, i, skip);
    if (n == 0) return i;
    i += n;
  }
  return i;
}

// The text from the first fault at `i` on, valid runs appended whole.
void append_lossy(std::span<const std::uint8_t> bytes, std::size_t i, std::string& text) {
  const char* const chars = reinterpret_cast<const char*>(bytes.data());
  std::size_t run = i; // where the valid run before `i` starts
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t skip = 0;
    if (const std::size_t n = valid_length(bytes, i, skip); n != 0) {
      i += n;
      continue;
    }
    text.append(chars + run, i - run);
    text += kReplacement;
    i += skip;
    run = i;
  }
  text.append(chars + run, bytes.size() - run);
}

} // namespace

// A text that is valid throughout, as nearly every one is, is copied at once.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string text;
  decode_utf8_lossy_into(bytes, text);
  return text;
}

void decode_utf8_lossy_into(std::span<const std::uint8_t> bytes, std::string& out) {
  if (bytes.empty()) {
    out.clear();
    return;
  }
  const char* const chars = reinterpret_cast<const char*>(bytes.data());
  const std::size_t valid = first_fault(bytes);
  out.assign(chars, valid);
  if (valid < bytes.size()) append_lossy(bytes, valid, out);
}

} // namespace tdw::bindings
