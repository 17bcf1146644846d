// Parse speed of the core's JSON reader against Boost.JSON on the same input:
// a generated 5 MB document shaped like the local client's status output
// (a status object with its own node, a map of peers and a map of users).

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <chrono>
#include <string>

#include "json/document.h"
#include "json/writer.h"

namespace {

// The optional and nullable fields vary with i, so the readers see several shapes: Tags on every
// fourth peer, a null KeyExpiry on every third, and a PrimaryRoutes array on every tenth with null
// otherwise.
void write_peer(tdw::json::PrettyWriter& w, int i) {
  const std::string n = std::to_string(i);
  w.begin_object();
  w.key("ID");
  w.string("n" + n + "CNTRL");
  w.key("PublicKey");
  // The fixed prefix with i appended keeps keys distinct while their length grows with i.
  w.string("nodekey:3c5e0b5f8d4a9e1f7a2b6c0d8e4f1a3b5c7d9e0f1a2b3c4d5e6f7a8b9c0d" + n);
  w.key("HostName");
  w.string("host-" + n);
  w.key("DNSName");
  w.string("host-" + n + ".tail1234.ts.net.");
  w.key("OS");
  w.string(i % 3 == 0 ? "linux" : i % 3 == 1 ? "windows" : "macOS");
  w.key("UserID");
  w.uint(1000 + static_cast<std::uint64_t>(i % 50));
  w.key("TailscaleIPs");
  w.begin_array();
  w.string("100.64." + std::to_string(i / 250) + "." + std::to_string(i % 250));
  w.string("fd7a:115c:a1e0::" + n);
  w.end_array();
  w.key("AllowedIPs");
  w.begin_array();
  w.string("100.64." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "/32");
  w.string("fd7a:115c:a1e0::" + n + "/128");
  w.end_array();
  if (i % 4 == 0) {
    w.key("Tags");
    w.begin_array();
    w.string("tag:server");
    w.string("tag:prod");
    w.end_array();
  }
  w.key("Addrs");
  w.begin_array();
  w.string("192.0.2." + std::to_string(i % 250) + ":41641");
  w.string("[2001:db8::" + n + "]:41641");
  w.end_array();
  w.key("CurAddr");
  w.string(i % 2 == 0 ? "192.0.2." + std::to_string(i % 250) + ":41641" : "");
  w.key("Relay");
  w.string("fra");
  w.key("RxBytes");
  // The byte counters pass 32 bits from i = 34 on (123456789 × 35 = 4,320,987,615), so the readers
  // also parse 64-bit integers.
  w.uint(123456789ull * static_cast<std::uint64_t>(i + 1));
  w.key("TxBytes");
  w.uint(987654321ull * static_cast<std::uint64_t>(i + 1));
  w.key("Created");
  w.string("2024-03-01T10:15:30.123456789Z");
  w.key("LastWrite");
  w.string("2024-06-11T08:00:01.5Z");
  w.key("LastSeen");
  w.string("2024-06-11T08:00:00Z");
  w.key("LastHandshake");
  w.string("2024-06-11T07:59:58.25Z");
  w.key("Online");
  w.boolean(i % 5 != 0);
  w.key("ExitNode");
  w.boolean(false);
  w.key("ExitNodeOption");
  w.boolean(i % 7 == 0);
  w.key("Active");
  w.boolean(i % 2 == 0);
  w.key("PeerAPIURL");
  w.begin_array();
  w.string("http://100.64.0." + std::to_string(i % 250) + ":36253");
  w.end_array();
  w.key("Capabilities");
  w.begin_array();
  w.string("https://tailscale.com/cap/file-sharing");
  w.string("https://tailscale.com/cap/ssh");
  w.end_array();
  w.key("InNetworkMap");
  w.boolean(true);
  w.key("InMagicSock");
  w.boolean(true);
  w.key("InEngine");
  w.boolean(i % 2 == 0);
  w.key("KeyExpiry");
  if (i % 3 == 0) {
    w.null();
  } else {
    w.string("2024-09-01T10:15:30Z");
  }
  w.key("PrimaryRoutes");
  if (i % 10 == 0) {
    w.begin_array();
    w.string("10.0." + std::to_string(i % 250) + ".0/24");
    w.end_array();
  } else {
    w.null();
  }
  w.end_object();
}

// The peer count is not fixed; it follows from min_bytes, and Self is written with write_peer as
// peer 0.
std::string status_document(std::size_t min_bytes) {
  tdw::json::PrettyWriter w;
  w.begin_object();
  w.key("Version");
  w.string("1.66.4-t1234abcd-gdeadbeef");
  w.key("TUN");
  w.boolean(true);
  w.key("BackendState");
  w.string("Running");
  w.key("AuthURL");
  w.string("");
  w.key("TailscaleIPs");
  w.begin_array();
  w.string("100.64.0.1");
  w.string("fd7a:115c:a1e0::1");
  w.end_array();
  w.key("Self");
  write_peer(w, 0);
  w.key("Health");
  w.begin_array();
  w.end_array();
  w.key("MagicDNSSuffix");
  w.string("tail1234.ts.net");
  w.key("CurrentTailnet");
  w.begin_object();
  w.key("Name");
  w.string("example.com");
  w.key("MagicDNSSuffix");
  w.string("tail1234.ts.net");
  w.key("MagicDNSEnabled");
  w.boolean(true);
  w.end_object();
  w.key("Peer");
  w.begin_object();
  // Peers until the document is large enough, leaving room for the users.
  for (int i = 1; w.text().size() + 8000 < min_bytes; ++i) {
    // Peers start at 1 because 0 is Self; the size is checked before each one, so the peer map
    // ends less than one peer past min_bytes minus 8,000, and the users and closing brackets fill
    // the rest.
    w.key("nodekey:3c5e0b5f8d4a9e1f7a2b6c0d8e4f1a3b5c7d9e0f1a2b3c4d5e6f7a8b9c0d" + std::to_string(i));
    write_peer(w, i);
  }
  w.end_object();
  w.key("User");
  w.begin_object();
  for (int u = 0; u < 50; ++u) {
    w.key(std::to_string(1000 + u));
    w.begin_object();
    w.key("ID");
    w.uint(1000 + static_cast<std::uint64_t>(u));
    w.key("LoginName");
    w.string("user" + std::to_string(u) + "@example.com");
    w.key("DisplayName");
    // The display names carry non-ASCII letters, so strings beyond plain ASCII are read too.
    w.string("Nutzer Nr. " + std::to_string(u) + " \u00e4\u00f6\u00fc");
    w.key("ProfilePicURL");
    w.string("");
    w.key("Roles");
    w.begin_array();
    w.end_array();
    w.end_object();
  }
  w.end_object();
  w.key("ClientVersion");
  w.null();
  w.end_object();
  return w.take();
}

// The static is built on first use and shared by all three benchmarks, so they parse identical
// bytes.
const std::string& document() {
  static const std::string doc = status_document(5 * 1000 * 1000);
  return doc;
}

// Runs `parse_once` for every iteration and reports the throughput as plain
// megabytes (10^6 bytes) per second of wall time.
template <class F>
void measure(benchmark::State& state, F&& parse_once) {
  // Fetching the document before start keeps its one-time construction out of the measured time.
  const std::string& text = document();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) parse_once(text);
  // elapsed spans the whole loop, the library's own loop bookkeeping included, so MB/s is
  // wall-clock throughput; it falls back to zero if no time was measured.
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double megabytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["MB/s"] = elapsed.count() > 0 ? megabytes / elapsed.count() : 0.0;
  // doc_MB is the document size in the same decimal megabytes.
  state.counters["doc_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_TidewellReader(benchmark::State& state) {
  measure(state, [&](const std::string& text) {
    tdw::json::Document doc = tdw::json::Document::parse(text);
    // A syntax error marks the run as failed, with the reader's own message.
    if (doc.syntax_error()) state.SkipWithError(doc.syntax_error()->text().c_str());
    benchmark::DoNotOptimize(doc);
  });
}
BENCHMARK(BM_TidewellReader)->Unit(benchmark::kMillisecond);

void BM_BoostJsonParse(benchmark::State& state) {
  measure(state, [](const std::string& text) {
    // boost::json::parse called without an error code throws on malformed input, and each call
    // allocates the value with the default memory resource.
    boost::json::value v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  });
}
BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);

// Boost.JSON at its fastest: one parser reused, values in a monotonic arena.
void BM_BoostJsonParseMonotonic(benchmark::State& state) {
  // The parser lives across all iterations, so its internal buffers can be reused from one parse
  // to the next.
  boost::json::parser parser;
  measure(state, [&](const std::string& text) {
    // The arena is declared before v, so v is destroyed first; leaving the scope then frees all of
    // the value's memory at once.
    boost::json::monotonic_resource arena;
    // reset must come before write: it points the next value's storage at this iteration's arena.
    parser.reset(&arena);
    parser.write(text);
    // release hands over the finished value and throws if the text was not a complete document.
    boost::json::value v = parser.release();
    benchmark::DoNotOptimize(v);
  });
}
BENCHMARK(BM_BoostJsonParseMonotonic)->Unit(benchmark::kMillisecond);

} // namespace
