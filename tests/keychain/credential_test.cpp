/*
 * Checks the JSON text that encode_credential writes for a Credential and which texts
 * decode_credential accepts. Encoding is compact, puts the username first and escapes only what
 * JSON requires. Decoding must undo that for any text. It yields no value for anything other than
 * a single object with a string username and a string password.
 */
#include "keychain/credential.h"
#include "support/keychain_test_stores.h" // prints Credential

#include <gtest/gtest.h>

namespace tdw::keychain {
namespace {

TEST(KeychainCredential, EncodesCompactlyUsernameFirst) {
  EXPECT_EQ(encode_credential({"admin", "geheim"}), R"({"username":"admin","password":"geheim"})");
  EXPECT_EQ(encode_credential({"a\"b\\c/d", "\b\t\n\f\r\x01\x1f\x7f"}),
            R"({"username":"a\"b\\c/d","password":"\b\t\n\f\r\u0001\u001f)"
            "\x7f\"}");
  // Non-ASCII UTF-8 passes through unescaped, and an empty password is still written as "".
  EXPECT_EQ(encode_credential({"jörg", ""}), "{\"username\":\"jörg\",\"password\":\"\"}");
}

TEST(KeychainCredential, RoundTripsAnyText) {
  // Covers empty strings, embedded quotes and backslashes, a newline, a control byte and a
  // multi-byte UTF-8 sequence.
  for (const Credential& c : {Credential{"", ""}, Credential{"ad\"min", "p\\a\"ss"},
                              Credential{"ü\n", "\x01 \xe2\x82\xac"}})
    EXPECT_EQ(decode_credential(encode_credential(c)), c);
}

TEST(KeychainCredential, DecodesOnlyACredentialObject) {
  const Credential admin{"admin", "pw"};
  struct Case {
    std::string data;
    std::optional<Credential> result;
  };
  const Case cases[] = {
      {R"({"username":"admin","password":"pw"})", admin},
      {" \r\n\t{ \"password\" : \"pw\" , \"username\" : \"admin\" } \n", admin},
      {R"({"username":"admin","note":{"x":[1,{"username":5}]},"password":"pw","n":null})", admin},
      {R"({"username":"ad\u006din","password":"\ud83d\ude00"})", Credential{"admin", "\xf0\x9f\x98\x80"}},
      {R"({"username":"admin","password":"pw","extra":1,"extra":2})", admin},
      // Not a credential: each of these reads as none.
      {"", std::nullopt},
      {"null", std::nullopt},
      {R"(["admin","pw"])", std::nullopt},
      {R"("admin")", std::nullopt},
      {R"({"username":"admin"})", std::nullopt},
      {R"({"password":"pw"})", std::nullopt},
      {R"({"username":"admin","password":5})", std::nullopt},
      {R"({"username":null,"password":"pw"})", std::nullopt},
      {R"({"username":["admin"],"password":"pw"})", std::nullopt},
      {R"({"username":{"a":"b"},"password":"pw"})", std::nullopt},
      {R"({"username":"admin","password":"pw","username":"root"})", std::nullopt},
      {R"({"username":"admin","password":"pw"} x)", std::nullopt},
      {R"({"username":"admin","password":"pw"}{})", std::nullopt},
      {R"({"username":"admin","password":"pw",})", std::nullopt},
      {R"({"username":"admin","password":"pw")", std::nullopt},
      {"{\"username\":\"adm\xff\",\"password\":\"pw\"}", std::nullopt},
      {R"({"username":"admin","password":"pw"} // note)", std::nullopt},
  };
  // Streaming the input names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(decode_credential(c.data), c.result) << c.data;
}

} // namespace
} // namespace tdw::keychain
