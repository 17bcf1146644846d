/*
 * Drives the client side of the RFB handshake against scripted server bytes and checks what the
 * client writes back, what it returns and how it fails. Server builds a big-endian byte script.
 * ScriptSource hands that script to a Reader five bytes at a time, then returns zero bytes, and
 * RecordingSink keeps the client's replies. run() spawns handshake() on a fresh io_context, runs
 * it to completion and collects the result or VncError, the written bytes and the received-byte
 * count into an Outcome. The tests cover version choice, security type choice, server reasons, VNC
 * password and Apple Remote Desktop authentication, desktop name limits and end of data.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "support/vnc_ard_server.h"
#include "vnc/auth_crypto.h"
#include "vnc/byte_sink.h"
#include "vnc/error.h"
#include "vnc/handshake.h"
#include "vnc/reader.h"

namespace tdw::vnc {
namespace {

namespace asio = boost::asio;
using B = std::vector<std::uint8_t>;

// Server bytes handed out a few at a time, then the end of data.
class ScriptSource : public ByteSource {
public:
  explicit ScriptSource(B bytes) : bytes_(std::move(bytes)) {}
  asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    // n is the smallest of the free buffer space, the bytes left and 5, so items are split across
    // reads. Once pos_ reaches the end, n is 0; the tests expect that to surface as the Io error
    // "Verbindung vom Server geschlossen".
    const std::size_t n = std::min({buffer.size(), bytes_.size() - pos_, std::size_t{5}});
    // Iterator arithmetic takes a signed difference, hence the cast of the unsigned position.
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    co_return n;
  }

private:
  B bytes_;
  std::size_t pos_ = 0;
};

// Appends every written span in order, so written holds the client's whole side of the
// conversation; write_all never fails.
class RecordingSink : public ByteSink {
public:
  asio::awaitable<void> write_all(std::span<const std::uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    co_return;
  }
  B written;
};

// Builds the server's side of a conversation.
struct Server {
  B bytes;
  Server& text(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Server& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Big-endian, as on the wire: u16(0x1234) appends 0x12 then 0x34, and u32 appends its high half
  // before its low half.
  Server& u16(std::uint16_t v) { return u8(std::uint8_t(v >> 8)).u8(std::uint8_t(v)); }
  Server& u32(std::uint32_t v) { return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v)); }
  Server& raw(const B& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // An RFB string is a 32-bit length followed by the bytes, with no terminator.
  Server& string(std::string_view s) { return u32(std::uint32_t(s.size())).text(s); }
  // A ServerInit message is width, height, 16 zero bytes in place of the pixel format, then the
  // name as a length-prefixed string.
  Server& server_init(std::uint16_t w, std::uint16_t h, std::string_view name) {
    return u16(w).u16(h).raw(B(16, 0)).string(name);
  }
};

// After run, result is set when handshake returns and error is set when it throws a VncError; any
// other exception escapes run.
struct Outcome {
  std::optional<HandshakeResult> result;
  std::optional<VncError> error;
  B written;
  std::uint64_t counted = 0;
};

// ScriptSource never waits, so io.run() returns only once the handshake coroutine has finished,
// and future.get() then yields its value or rethrows its exception.
Outcome run(const Server& server, HandshakeInput input = {}) {
  asio::io_context io;
  // Shared with the Reader, which adds every byte it takes from the source; counted therefore
  // shows how far into the script the handshake read.
  auto counter = std::make_shared<ReceivedCounter>(0);
  Reader reader(std::make_unique<ScriptSource>(server.bytes), counter);
  RecordingSink sink;
  auto future = asio::co_spawn(io, handshake(reader, sink, input), asio::use_future);
  io.run();
  Outcome out;
  try {
    out.result = future.get();
  } catch (const VncError& e) {
    out.error = e;
  }
  out.written = sink.written;
  out.counted = counter->load();
  return out;
}

B bytes_of(std::string_view s) { return B(s.begin(), s.end()); }

TEST(Handshake, VersionChoice) {
  struct Case {
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {"RFB 003.008\n", "RFB 003.008\n"}, {"RFB 003.007\n", "RFB 003.007\n"}, {"RFB 003.003\n", "RFB 003.003\n"},
      {"RFB 003.005\n", "RFB 003.003\n"}, {"RFB 003.006\n", "RFB 003.003\n"}, {"RFB 004.001\n", "RFB 003.008\n"},
      {"RFB 004.000\n", "RFB 003.008\n"}, {"RFB 003.889\n", "RFB 003.008\n"}, {"RFB 003.+07\n", "RFB 003.007\n"},
      {"RFB 003.x08\n", "RFB 003.003\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // c.reply[10] is the last digit of the reply's minor version, so the expected choices are 8, 7
    // or 3. For example, 003.005 and 003.006 fall back to 3, any 004.x and 003.889 become 8, "+07"
    // is read as 7 and "x08" as 3.
    EXPECT_EQ(choose_minor_version(bytes_of(c.line)), c.reply[10] - '0');
    // The reply is sent even when the server then ends the conversation.
    Outcome out = run(Server().text(c.line));
    // The first 12 written bytes are the version line the client sent back.
    ASSERT_GE(out.written.size(), 12u);
    EXPECT_EQ(B(out.written.begin(), out.written.begin() + 12), bytes_of(c.reply));
  }
  // A greeting that is not an RFB version line is rejected before anything is written.
  Outcome ssh = run(Server().text("SSH-2.0-OpenSSH_9.2\r\n"));
  ASSERT_TRUE(ssh.error);
  EXPECT_EQ(ssh.error->message(), "Protokollfehler: kein VNC-Server (falscher Port?)");
  EXPECT_TRUE(ssh.written.empty());
}

B cat(B a, const B& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Supplies random_bytes as the randomness source; shared becomes the ClientInit byte, 1 by
// default.
HandshakeInput creds(std::optional<std::string> user, std::optional<std::string> pass, bool shared = true) {
  return HandshakeInput{std::move(user), std::move(pass), shared, random_bytes};
}

TEST(Handshake, NoneAcrossVersions) {
  // 3.3: no type byte, no SecurityResult; ClientInit follows at once.
  Outcome v33 = run(Server().text("RFB 003.003\n").u32(1).server_init(800, 600, "alpha"), creds({}, {}, false));
  ASSERT_TRUE(v33.result) << v33.error->message();
  EXPECT_EQ(v33.written, cat(bytes_of("RFB 003.003\n"), B{0}));
  EXPECT_EQ(v33.result->server_init.width, 800);
  EXPECT_EQ(v33.result->server_init.height, 600);
  EXPECT_EQ(v33.result->server_init.name, "alpha");
  EXPECT_EQ(v33.result->security_label, "keine");

  // 3.7: the type byte, then ClientInit, no SecurityResult.
  Outcome v37 = run(Server().text("RFB 003.007\n").u8(2).u8(16).u8(1).server_init(1, 2, "b"));
  ASSERT_TRUE(v37.result) << v37.error->message();
  EXPECT_EQ(v37.written, cat(bytes_of("RFB 003.007\n"), B{1, 1}));

  // 3.8: the SecurityResult is read; a failure there is an Auth error.
  Outcome v38 = run(Server().text("RFB 003.008\n").u8(1).u8(1).u32(0).server_init(3, 4, "c"));
  ASSERT_TRUE(v38.result) << v38.error->message();
  // A SecurityResult of 1 in 3.8 is followed by a reason string, which becomes the text of the
  // Auth error.
  Outcome v38_refused = run(Server().text("RFB 003.008\n").u8(1).u8(1).u32(1).string("nope"));
  ASSERT_TRUE(v38_refused.error);
  EXPECT_EQ(v38_refused.error->kind(), VncErrorKind::Auth);
  EXPECT_EQ(v38_refused.error->message(), "Anmeldung fehlgeschlagen: nope");
}

TEST(Handshake, SecurityChoice) {
  struct Case {
    B offered;
    std::optional<std::string> user, pass;
    // For example, {30, 2} with only a password picks 2 and with both picks 30. {30} lacking a
    // user name asks for one, and {2, 30, 1} with both picks 30 over 1.
    int chosen;  // -1: NeedCredentials without user name, -2: with, -3: Other
  };
  const Case cases[] = {
      {{30, 2}, {}, "pw", 2},    {{30, 2}, "me", "pw", 30}, {{30, 2}, {}, {}, -1},  {{30}, {}, {}, -2},
      {{30}, "me", {}, -2},      {{1, 2}, {}, {}, 1},       {{2, 1}, {}, "", 1},    {{2}, "", "", -1},
      {{16, 19, 5}, {}, "pw", -3}, {{2, 30, 1}, "me", "pw", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.offered));
    // An empty string counts as absent, so {2, 1} with password "" picks 1 and {2} with "" for
    // both asks for credentials.
    const bool has_user = c.user && !c.user->empty();
    const bool has_pass = c.pass && !c.pass->empty();
    // Either outcome is checked against the case: a returned type must equal chosen, and a thrown
    // error must match the negative code.
    try {
      const int chosen = choose_security(c.offered, has_user, has_pass);
      EXPECT_EQ(chosen, c.chosen);
    } catch (const VncError& e) {
      if (c.chosen == -3) {
        EXPECT_EQ(e.kind(), VncErrorKind::Other);
      } else {
        EXPECT_EQ(e.kind(), VncErrorKind::NeedCredentials);
        EXPECT_EQ(e.needs_username(), c.chosen == -2);
      }
    }
  }
  try {
    // Unsupported types are listed by name where one is known (16, 19) and by number otherwise
    // (5).
    choose_security(B{16, 19, 5}, false, true);
    FAIL();
  } catch (const VncError& e) {
    EXPECT_EQ(e.message(),
              "Der Server verlangt ein nicht unterstütztes Anmeldeverfahren (Tight, VeNCrypt, 5). "
              "Tipp: macOS-Bildschirmfreigabe als VNC-App wählen.");
  }
}

// An empty offer is followed by a reason string. detail() always keeps that string verbatim, and
// only the longer "too many failures" phrasings turn the error into Blocked; "Too many" alone
// stays a Protocol error.
TEST(Handshake, EmptySecurityListCarriesServerReason) {
  const std::string kTurnedAway =
      "Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend.";
  const struct {
    const char* version;
    const char* reason;
    VncErrorKind kind;
    std::string message;
  } cases[] = {
      {"RFB 003.008\n", "zu viele Verbindungen", VncErrorKind::Protocol, "Protokollfehler: zu viele Verbindungen"},
      {"RFB 003.003\n", "gesperrt", VncErrorKind::Protocol, "Protokollfehler: gesperrt"},
      // TigerVNC's answer to an address it has blacklisted comes as version 3.3.
      {"RFB 003.003\n", "Too many security failures", VncErrorKind::Blocked, kTurnedAway},
      {"RFB 003.008\n", "too many authentication failures", VncErrorKind::Blocked, kTurnedAway},
      {"RFB 003.008\n", "Too many", VncErrorKind::Protocol, "Protokollfehler: Too many"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Server server;
    server.text(c.version);
    // A 3.3 server signals an empty offer with a u32 type of 0, and later versions do it with a
    // count byte of 0.
    if (std::string_view(c.version) == "RFB 003.003\n") {
      server.u32(0);
    } else {
      server.u8(0);
    }
    const Outcome out = run(server.string(c.reason));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->kind(), c.kind);
    EXPECT_EQ(out.error->message(), c.message);
    EXPECT_EQ(out.error->detail(), c.reason);
  }
}

TEST(Handshake, VncAuthentication) {
  const B challenge{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The expected response is computed by the same vnc_auth_response from the password and the
  // 16-byte challenge.
  auto expected = vnc_auth_response("geheim", std::span<const std::uint8_t, 16>(challenge.data(), 16));
  Outcome ok = run(Server().text("RFB 003.008\n").u8(1).u8(2).raw(challenge).u32(0).server_init(10, 20, "d"),
                   creds({}, "geheim"));
  ASSERT_TRUE(ok.result) << ok.error->message();
  EXPECT_EQ(ok.result->security_label, "VNC-Passwort");
  // The client writes its version, type 2, the 16-byte response, then a ClientInit of 1.
  EXPECT_EQ(ok.written, cat(cat(bytes_of("RFB 003.008\n"), B{2}), cat(B(expected.begin(), expected.end()), B{1})));

  // 3.3 announces the type itself; a refusal there reads no reason.
  Outcome refused33 = run(Server().text("RFB 003.003\n").u32(2).raw(challenge).u32(1).string("never read"),
                          creds({}, "x"));
  ASSERT_TRUE(refused33.error);
  EXPECT_EQ(refused33.error->message(), "Anmeldung fehlgeschlagen");
  // 12 version bytes, a 4-byte type, a 16-byte challenge and a 4-byte result: the reason string
  // after the result is never consumed.
  EXPECT_EQ(refused33.counted, 12u + 4 + 16 + 4);

  // 3.7 reads no reason either.
  Outcome refused37 = run(Server().text("RFB 003.007\n").u8(1).u8(2).raw(challenge).u32(1).string("never read"),
                          creds({}, "x"));
  ASSERT_TRUE(refused37.error);
  EXPECT_EQ(refused37.error->message(), "Anmeldung fehlgeschlagen");

  // 3.8 with an over-long reason: Auth with an empty text.
  Outcome long_reason = run(Server().text("RFB 003.008\n").u8(1).u8(2).raw(challenge).u32(1).u32(5000).raw(B(5000, 'r')),
                            creds({}, "x"));
  ASSERT_TRUE(long_reason.error);
  EXPECT_EQ(long_reason.error->kind(), VncErrorKind::Auth);
  EXPECT_EQ(long_reason.error->detail(), "");
}

TEST(Handshake, AppleRemoteDesktop) {
  test::ArdServerSide ard(512);
  Server server;
  // The server offers types 2 and 30, then sends the generator, the key length, the prime and its
  // public key, each key_length bytes long.
  server.text("RFB 003.008\n").u8(2).u8(30).u8(2).u16(ard.generator()).u16(std::uint16_t(ard.key_length()));
  server.raw(ard.prime()).raw(ard.public_key()).u32(0).server_init(1280, 800, "Mac");
  Outcome out = run(server, creds(std::string(64, 'n'), "pässwort"));
  ASSERT_TRUE(out.result) << out.error->message();
  EXPECT_EQ(out.result->security_label, "Apple Remote Desktop");
  // Version, type, 128 encrypted bytes, the public key, ClientInit.
  ASSERT_EQ(out.written.size(), 12 + 1 + 128 + ard.key_length() + 1);
  EXPECT_EQ(out.written[12], 30);
  // Bytes 13 to 140 are the encrypted credentials, and everything after them up to the final
  // ClientInit byte is the client's public key.
  const B credentials(out.written.begin() + 13, out.written.begin() + 141);
  const B public_key(out.written.begin() + 141, out.written.end() - 1);
  B block = ard.decrypt(credentials, public_key);
  // The 64-character user name arrives cut to 63 characters in the field at offset 0, and the
  // password sits at offset 64.
  EXPECT_EQ(test::ArdServerSide::field(block, 0), std::string(63, 'n'));
  EXPECT_EQ(test::ArdServerSide::field(block, 64), "pässwort");
}

TEST(Handshake, AppleRemoteDesktopKeyLengthsAndRandomness) {
  auto ard_server = [](std::uint16_t len) {
    Server s;
    s.text("RFB 003.008\n").u8(1).u8(30).u16(2).u16(len);
    B key(len, 0);
    if (len) key.back() = 23;  // an odd modulus
    return s.raw(key).raw(key).u32(0).server_init(1, 1, "n");
  };
  // Key lengths of 0 and 1025 are rejected while 1024 is accepted, so the accepted range includes
  // 1024.
  for (std::uint16_t bad : {0, 1025}) {
    Outcome out = run(ard_server(bad), creds("u", "p"));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->message(), "Protokollfehler: ungültige ARD-Schlüssellänge");
  }
  Outcome largest = run(ard_server(1024), creds("u", "p"));
  EXPECT_TRUE(largest.result) << largest.error->message();

  // Without randomness the handshake fails and sends no reply.
  HandshakeInput no_random = creds("u", "p");
  // A randomness source that throws makes the handshake fail with that same error.
  no_random.random = [](std::size_t) -> B { throw VncError::other("Keine Zufallszahlen verfügbar"); };
  Outcome failed = run(ard_server(16), no_random);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->message(), "Keine Zufallszahlen verfügbar");
  // 12 version bytes plus the type byte; nothing of the ARD reply has been written.
  EXPECT_EQ(failed.written.size(), 13u);  // version and type only
}

TEST(Handshake, DesktopNameLimitsAndLatin1) {
  auto with_name = [](std::size_t len, std::uint8_t fill) {
    return Server().text("RFB 003.008\n").u8(1).u8(1).u32(0).u16(1).u16(1).raw(B(16, 0)).u32(std::uint32_t(len)).raw(
        B(len, fill));
  };
  // A name of exactly 65536 bytes is accepted; one byte more is a Protocol error raised before the
  // name is read.
  Outcome exact = run(with_name(65536, 'a'));
  ASSERT_TRUE(exact.result) << exact.error->message();
  EXPECT_EQ(exact.result->server_init.name.size(), 65536u);
  // 12 version bytes, a count and a type, a 4-byte result, width and height, a 16-byte pixel
  // format, a 4-byte length, then the name.
  EXPECT_EQ(exact.counted, 12u + 2 + 4 + 4 + 16 + 4 + 65536);
  Outcome too_long = run(with_name(65537, 'a'));
  ASSERT_TRUE(too_long.error);
  EXPECT_EQ(too_long.error->message(), "Protokollfehler: Zeichenkette zu lang (65537)");
  Outcome latin = run(with_name(1, 0xE9));
  ASSERT_TRUE(latin.result);
  // A lone 0xE9 is not valid UTF-8, so it is read as Latin-1 é and returned UTF-8 encoded as C3
  // A9.
  EXPECT_EQ(latin.result->server_init.name, "\xC3\xA9");
}

TEST(Handshake, EndOfDataIsAnIoError) {
  // The script ends right after the security count byte.
  Outcome out = run(Server().text("RFB 003.008\n").u8(1));
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->kind(), VncErrorKind::Io);
  EXPECT_EQ(out.error->message(), "Verbindung vom Server geschlossen");
}

} // namespace
} // namespace tdw::vnc
