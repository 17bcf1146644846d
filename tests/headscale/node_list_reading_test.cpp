// A nodes answer read in slices side by side gives what a plain read gives:
// the same nodes, and for a bad answer the same error.

#include "headscale/client.h"
#include "headscale/node_list_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tdw::headscale {
namespace {

std::string node_json(int i) {
  return R"({"id":")" + std::to_string(i + 1) + R"(","name":"host-)" + std::to_string(i) +
         R"(","ipAddresses":["100.64.)" + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) +
         R"("],"online":)" + (i % 2 ? "true" : "false") + R"(,"user":{"id":"3","name":"anna"},"tags":["tag:t)" +
         std::to_string(i % 7) + R"("],"unknown":{"x":[1,2]}})";
}

std::string answer(int count, const std::string& tail = "") {
  std::string s = R"({"nodes":[)";
  for (int i = 0; i < count; ++i) s += (i ? "," : "") + node_json(i);
  return s + "]" + tail + "}";
}

// Slices in reverse order, as threads may well finish them.
std::vector<Node> read_in_slices(std::string text) {
  NodeListReading reading(std::move(text));
  for (std::size_t i = reading.slices(); i-- > 0;) reading.read_slice(i);
  return reading.finish();
}

std::string error_of(const std::function<std::vector<Node>()>& read) {
  try {
    read();
  } catch (const CoreError& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(NodeListReading, ReadsWhatAPlainReadReads) {
  for (int count : {0, 1, 1024, 3000}) {
    const std::string text = answer(count, R"(,"nextPageToken":"")");
    EXPECT_EQ(read_in_slices(text), Client::read_nodes(text)) << count;
  }
}

TEST(NodeListReading, FailsWithThePlainReadsError) {
  std::string late_type = answer(3000);
  late_type.replace(late_type.rfind(R"("online":)"), 14, R"("online":"ja",)");
  std::string early_and_late = late_type;
  early_and_late.replace(early_and_late.find(R"("name":"host-0")"), 15, R"("name":17)");
  const std::string cases[] = {
      late_type,
      early_and_late,
      answer(3000, R"(,"nodes":[])"), // the wrapper key twice, after the nodes
      answer(2000).substr(0, 150'000), // cut off inside a node
      answer(2000) + " x",
      R"({"nodes":{"id":1}})",
      R"({"nodes":null})",
      R"("nodes")",
  };
  for (const std::string& text : cases) {
    const std::string plain = error_of([&] { return Client::read_nodes(text); });
    EXPECT_NE(plain, "(no error)") << text.substr(0, 60);
    EXPECT_EQ(error_of([&] { return read_in_slices(text); }), plain) << text.substr(0, 60);
  }
}

} // namespace
} // namespace tdw::headscale
