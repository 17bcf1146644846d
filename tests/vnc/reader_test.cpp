/*
 * Tests Reader, which reads big-endian RFB items from a ByteSource and adds every received byte to
 * a shared ReceivedCounter, and also tests latin1() and the display texts of VncError. Fixture
 * builds a Reader over a MemorySource that hands out at most chunk bytes per read. error_of runs a
 * callable and returns the VncError it throws, failing the test if none comes. Chunk sizes down to
 * one byte check that item boundaries need not match read boundaries.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "support/vnc_bytes.h"
#include "support/vnc_memory_source.h"
#include "support/vnc_run_sync.h"
#include "vnc/error.h"
#include "vnc/latin1.h"
#include "vnc/reader.h"

namespace tdw::vnc {
namespace {

using testing::Bytes;
using testing::MemorySource;
using testing::run_sync;

struct Fixture {
  explicit Fixture(std::vector<std::uint8_t> bytes, std::size_t chunk = SIZE_MAX)
      : counter(std::make_shared<ReceivedCounter>(0)),
        reader(std::make_unique<MemorySource>(std::move(bytes), chunk), counter) {}

  std::shared_ptr<ReceivedCounter> counter;
  Reader reader;
};

VncError error_of(auto&& fn) {
  try {
    fn();
  } catch (const VncError& e) {
    return e;
  }
  ADD_FAILURE() << "no VncError thrown";
  // A placeholder error is returned so that the caller's checks still have an object to inspect
  // after the recorded failure.
  return VncError::other("none");
}

class ReaderChunks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReaderChunks, ItemsAreBigEndianAndCountedWhateverTheSourceHandsOut) {
  std::vector<std::uint8_t> blob(300000);
  for (std::size_t i = 0; i < blob.size(); ++i) {
    blob[i] = static_cast<std::uint8_t>(i * 7);
  }
  Bytes b;
  // 0x85, 0x01 is a compact length: 5 from the low seven bits, with the high bit set for
  // continuation, plus 1 << 7, giving 133.
  b.u8(0xAB).u16(0x1234).u32(0xDEADBEEF).u8s({0x85, 0x01}).fill(5000, 0xEE).append(blob).u8(0x42);
  Fixture f(b, GetParam());
  run_sync([&]() -> boost::asio::awaitable<void> {
    EXPECT_EQ(co_await f.reader.u8(), 0xAB);
    EXPECT_EQ(co_await f.reader.u16(), 0x1234);
    EXPECT_EQ(co_await f.reader.u32(), 0xDEADBEEFu);
    EXPECT_EQ(co_await f.reader.compact_len(), 133u);
    co_await f.reader.skip(5000);
    // Larger than the reader's own buffer.
    EXPECT_EQ(co_await f.reader.bytes(blob.size()), blob);
    EXPECT_EQ(co_await f.reader.u8(), 0x42);
  }());
  // Skipped bytes are counted too, so the counter equals the whole script.
  EXPECT_EQ(f.counter->load(), b.size());
}

INSTANTIATE_TEST_SUITE_P(Chunks, ReaderChunks, ::testing::Values(SIZE_MAX, 1, 3, 4095));

TEST(Reader, CompactLength) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t length;
  };
  // Each of the first two bytes gives seven bits, low bits first, and its high bit marks that
  // another byte follows. The third byte gives all eight bits: {0x80, 0x80, 0x01} is 1 << 14 =
  // 16384, and {0xFF, 0xFF, 0xFF} is 2^22 - 1.
  const Case cases[] = {
      {{0x00}, 0},
      {{0x7F}, 127},
      {{0x80, 0x01}, 128},
      {{0xFF, 0x7F}, 16383},
      {{0x80, 0x80, 0x01}, 16384},
      {{0xFF, 0xFF, 0xFF}, 4194303},
  };
  for (const Case& c : cases) {
    Fixture f(c.bytes);
    EXPECT_EQ(run_sync(f.reader.compact_len()), c.length);
    EXPECT_EQ(f.counter->load(), c.bytes.size());
  }
}

TEST(Reader, EndOfDataInsideAnItemIsAnIoError) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::function<void(Reader&)> read;
  };
  const Case cases[] = {
      {{}, [](Reader& r) { run_sync(r.u8()); }},
      {{0x12}, [](Reader& r) { run_sync(r.u16()); }},
      {{1, 2, 3}, [](Reader& r) { run_sync(r.u32()); }},
      {{1, 2, 3}, [](Reader& r) { run_sync(r.bytes(4)); }},
      // A length claimed far beyond what comes is not allocated up front.
      {{1, 2, 3}, [](Reader& r) { run_sync(r.bytes(SIZE_MAX / 2)); }},
      {std::vector<std::uint8_t>(5000), [](Reader& r) { run_sync(r.skip(5001)); }},
      {{0x80}, [](Reader& r) { run_sync(r.compact_len()); }},
      {{0, 0, 0, 3, 'a'}, [](Reader& r) { run_sync(r.string(10)); }},
  };
  for (const Case& c : cases) {
    // With two bytes per read, most items end partway, after a partial read.
    Fixture f(c.bytes, 2);
    VncError e = error_of([&] { c.read(f.reader); });
    EXPECT_EQ(e.kind(), VncErrorKind::Io);
    EXPECT_EQ(e.io_code(), boost::asio::error::eof);
    EXPECT_EQ(e.message(), "Verbindung vom Server geschlossen");
  }
}

TEST(Reader, SourceFailureIsAnIoErrorWithItsCode) {
  class Failing : public ByteSource {
  public:
    boost::asio::awaitable<std::size_t> read_some(std::span<std::uint8_t>) override {
      throw boost::system::system_error(boost::asio::error::connection_reset);
      co_return 0;
    }
  };
  // No counter is passed here; the failure comes from the first read.
  Reader reader(std::make_unique<Failing>(), nullptr);
  VncError e = error_of([&] { run_sync(reader.u8()); });
  EXPECT_EQ(e.kind(), VncErrorKind::Io);
  EXPECT_EQ(e.io_code(), boost::asio::error::connection_reset);
  EXPECT_EQ(e.message(), "Verbindung vom Server zurückgesetzt");
}

TEST(Reader, StringLimit) {
  // At the limit the text is read.
  Fixture at(Bytes().u32(3).u8s({'a', 'b', 'c'}));
  EXPECT_EQ(run_sync(at.reader.string(3)), "abc");
  // An empty text (a server with no desktop name) is fine.
  Fixture empty(Bytes().u32(0));
  EXPECT_EQ(run_sync(empty.reader.string(3)), "");
  // Above it the error comes before any text is read: the source holds no
  // text, so reading it would have been an Io error.
  Fixture above(Bytes().u32(65537));
  VncError e = error_of([&] { run_sync(above.reader.string(65536)); });
  EXPECT_EQ(e.kind(), VncErrorKind::Protocol);
  EXPECT_EQ(e.message(), "Protokollfehler: Zeichenkette zu lang (65537)");
}

TEST(Reader, StringsAreUtf8OrLatin1) {
  // The lone 0xE9 is invalid UTF-8 and falls back to Latin-1, while C3 A4 is valid UTF-8 and kept
  // as ä.
  Fixture f(Bytes().u32(1).u8(0xE9).u32(3).u8s({0xC3, 0xA4, 'x'}));
  run_sync([&]() -> boost::asio::awaitable<void> {
    EXPECT_EQ(co_await f.reader.string(10), "\u00E9");
    EXPECT_EQ(co_await f.reader.string(10), "\u00E4x");
  }());
}

TEST(Latin1, InvalidUtf8FallsBackPerByte) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  // Valid sequences are kept. Each byte of an overlong form, a surrogate or a cut-short sequence
  // becomes the code point with the same value.
  const Case cases[] = {
      {{}, ""},
      {{'G', 0xC3, 0xBC, 0xC3, 0x9F, 'e'}, "Güße"},
      {{0xF0, 0x9F, 0x98, 0x80}, "\U0001F600"},
      {{0xC0, 0x80}, "\u00C0\u0080"},             // overlong form
      {{0xED, 0xA0, 0x80}, "\u00ED\u00A0\u0080"}, // surrogate
      {{0xE2, 0x82}, "\u00E2\u0082"},             // cut short
      {{'a', 0xFF}, "a\u00FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latin1(c.bytes), c.text);
  }
}

TEST(VncError, DisplayTexts) {
  EXPECT_EQ(VncError::io(boost::asio::error::connection_refused).message(),
            "Verbindung abgelehnt – läuft dort ein VNC-Server?");
  EXPECT_EQ(VncError::io(boost::asio::error::timed_out).message(),
            "Zeitüberschreitung beim Verbinden");
  EXPECT_EQ(VncError::protocol("x").message(), "Protokollfehler: x");
  EXPECT_EQ(VncError::auth("").message(), "Anmeldung fehlgeschlagen");
  EXPECT_EQ(VncError::auth("nein").message(), "Anmeldung fehlgeschlagen: nein");
  EXPECT_EQ(VncError::need_credentials(true).message(), "Zugangsdaten erforderlich");
  EXPECT_TRUE(VncError::need_credentials(true).needs_username());
  EXPECT_EQ(VncError::other("frei").message(), "frei");
  EXPECT_STREQ(VncError::other("frei").what(), "frei");
}

} // namespace
} // namespace tdw::vnc
