/*
 * Checks the exact bytes of the client-to-server messages and of the encoding lists: each message
 * opens with its type byte, and the tests fix where each argument lands, with multi-byte numbers
 * written big-endian.
 */
#include <gtest/gtest.h>

#include "vnc/client_messages.h"

namespace tdw::vnc {
namespace {

using B = std::vector<std::uint8_t>;

TEST(ClientMessages, ByteLayouts) {
  EXPECT_EQ(msg_set_pixel_format(), (B{0x00, 0x00, 0x00, 0x00, 0x20, 0x18, 0x00, 0x01, 0x00, 0xFF,
                                       0x00, 0xFF, 0x00, 0xFF, 0x10, 0x08, 0x00, 0x00, 0x00, 0x00}));
  // 1920 and 1080 appear as 07 80 and 04 38, and the second byte is the incremental flag, 1 for
  // true.
  EXPECT_EQ(msg_update_request(true, 1920, 1080), (B{0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x80, 0x04, 0x38}));
  EXPECT_EQ(msg_update_request(false, 1, 2), (B{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02}));
  // The key goes in as a 32-bit big-endian number after two padding bytes, so 0xFF0D fills only
  // the last two.
  EXPECT_EQ(msg_key(0xFF0D, true), (B{0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x0D}));
  EXPECT_EQ(msg_key(0x01020304, false), (B{0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(msg_pointer(100, 200, 1), (B{0x05, 0x01, 0x00, 0x64, 0x00, 0xC8}));
  EXPECT_EQ(msg_set_desktop_size(1920, 1080, 7),
            (B{0xFB, 0x00, 0x07, 0x80, 0x04, 0x38, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07,
               0x00, 0x00, 0x00, 0x00, 0x07, 0x80, 0x04, 0x38, 0x00, 0x00, 0x00, 0x00}));
}

TEST(ClientMessages, CutTextIsLatin1WithQuestionMarks) {
  // Seven characters give the length 7; ü and ß fit in Latin-1 as FC and DF, while € does not and
  // becomes a question mark.
  EXPECT_EQ(msg_cut_text("Grüße €"),
            (B{0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x47, 0x72, 0xFC, 0xDF, 0x65, 0x20, 0x3F}));
  EXPECT_EQ(msg_cut_text(""), (B{0x06, 0, 0, 0, 0, 0, 0, 0}));
  // A character outside the Basic Multilingual Plane is still one character.
  EXPECT_EQ(msg_cut_text("a\U0001F600"), (B{0x06, 0, 0, 0, 0, 0, 0, 2, 'a', '?'}));
}

TEST(ClientMessages, EncodingLists) {
  struct Case {
    std::uint8_t quality;
    std::optional<std::string> forced;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {7, std::nullopt, {1, 7, 16, 5, 0, -239, -223, -308, -224, -25, -250}},
      {10, "ZRLE", {16, 0, -239, -223, -308, -224, -250}},
      {0, "raw", {0, -239, -223, -308, -224, -32, -250}},
      {9, "Tight", {7, 0, -239, -223, -308, -224, -23, -250}},
      {255, "hextile", {5, 0, -239, -223, -308, -224, -250}},
      {10, "copyrect", {1, 7, 16, 5, 0, -239, -223, -308, -224, -250}},
  };
  // SCOPED_TRACE names each failing case by its forced encoding, or "(auto)" when none is forced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.forced.value_or("(auto)"));
    EXPECT_EQ(encodings(c.quality, c.forced), c.expected);
  }
}

TEST(ClientMessages, SetEncodingsCarriesCountAndSignedNumbers) {
  B msg = msg_set_encodings(encodings(7, std::nullopt));
  // The 48 bytes are a 4-byte header carrying the count 11, then eleven four-byte numbers.
  ASSERT_EQ(msg.size(), 48u);
  EXPECT_EQ((B{msg.begin(), msg.begin() + 8}), (B{0x02, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x01}));
  // -250 as a big-endian two's complement number closes the list.
  EXPECT_EQ((B{msg.end() - 4, msg.end()}), (B{0xFF, 0xFF, 0xFF, 0x06}));
}

} // namespace
} // namespace tdw::vnc
