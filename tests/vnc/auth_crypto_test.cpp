#include <gtest/gtest.h>

#include "support/vnc_ard_server.h"
#include "vnc/auth_crypto.h"
#include "vnc/error.h"

namespace tdw::vnc {
namespace {

using B = std::vector<std::uint8_t>;

B response_bytes(std::string_view password, const std::array<std::uint8_t, 16>& challenge) {
  auto r = vnc_auth_response(password, std::span<const std::uint8_t, 16>(challenge));
  return B(r.begin(), r.end());
}

TEST(VncAuthResponse, UsesBitReversedPasswordAsDesKey) {
  // The classic DES vector: key 13 34 57 79 9B BC DF F1 encrypts 0123456789ABCDEF
  // to 85E813540F0AB405. The password holds that key with each byte's bits reversed.
  const std::string password = "\xC8\x2C\xEA\x9E\xD9\x3D\xFB\x8F";
  const std::array<std::uint8_t, 16> challenge{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                               0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const B expected{0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05, 0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  EXPECT_EQ(response_bytes(password, challenge), expected);
  // Only the first 8 bytes of the password count.
  EXPECT_EQ(response_bytes(password + "more", challenge), expected);
}

TEST(VncAuthResponse, EmptyPasswordIsTheZeroKey) {
  // DES under the all-zero key encrypts the zero block to 8CA64DE9C1B123A7.
  const std::array<std::uint8_t, 16> challenge{};
  EXPECT_EQ(response_bytes("", challenge), (B{0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7,
                                              0x8C, 0xA6, 0x4D, 0xE9, 0xC1, 0xB1, 0x23, 0xA7}));
}

TEST(ArdReply, ServerRecoversCredentials) {
  test::ArdServerSide server(512);
  ArdServerParams params{server.generator(), server.prime(), server.public_key()};
  const std::string long_user(64, 'u');
  ArdReply reply = ard_reply(params, long_user, "s3cret", random_bytes);
  ASSERT_EQ(reply.public_key.size(), server.key_length());
  B block = server.decrypt(B(reply.credentials.begin(), reply.credentials.end()), reply.public_key);
  EXPECT_EQ(test::ArdServerSide::field(block, 0), std::string(63, 'u'));
  EXPECT_EQ(block[63], 0);
  EXPECT_EQ(test::ArdServerSide::field(block, 64), "s3cret");
}

TEST(ArdReply, FailsWithoutRandomnessOrWithZeroPrime) {
  test::ArdServerSide server(512);
  ArdServerParams params{server.generator(), server.prime(), server.public_key()};
  RandomSource failing = [](std::size_t) -> B { throw VncError::other("Keine Zufallszahlen verfügbar"); };
  try {
    ard_reply(params, "user", "pass", failing);
    FAIL() << "no error without randomness";
  } catch (const VncError& e) {
    EXPECT_EQ(e.kind(), VncErrorKind::Other);
  }
  // A source that gives fewer bytes than asked for must not be used either.
  RandomSource short_source = [](std::size_t n) { return B(n / 2, 0x55); };
  EXPECT_THROW(ard_reply(params, "user", "pass", short_source), VncError);

  params.prime.assign(params.prime.size(), 0);
  try {
    ard_reply(params, "user", "pass", random_bytes);
    FAIL() << "a zero prime was used";
  } catch (const VncError& e) {
    EXPECT_EQ(e.kind(), VncErrorKind::Protocol);
  }
}

TEST(RandomBytes, FillsTheWholeBuffer) {
  // 64 random bytes are all zero with probability 2^-512.
  B bytes = random_bytes(64);
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_NE(bytes, B(64, 0));
}

} // namespace
} // namespace tdw::vnc
