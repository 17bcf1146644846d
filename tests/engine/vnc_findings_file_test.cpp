#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "engine/vnc_findings_file.h"
#include "error.h"
#include "support/scratch_dir.h"

namespace tdw::engine {
namespace {

VncFindings sample() {
  VncFindings findings;
  findings["s/mac"] = DeviceVncFindings{"100.64.0.7", {{5900, 12, 1765650000}, {5901, std::nullopt, 17}}};
  findings["local/\"quoted\" ü"] = DeviceVncFindings{"fd7a:115c:a1e0::7", {{6000, 0, -3}}};
  return findings;
}

void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(VncFindingsFile, WrittenFindingsReadBackTheSame) {
  test::ScratchDir dir;
  const auto folder = dir / "cache" / "Tidewell"; // created when missing
  write_vnc_findings(folder, sample());
  EXPECT_EQ(read_vnc_findings(folder), sample());

  struct stat st {};
  ASSERT_EQ(::stat((folder / kVncFindingsFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(folder / ".vnc-ports.json.tmp"));

  // Replaced whole, also by nothing.
  write_vnc_findings(folder, {});
  EXPECT_TRUE(read_vnc_findings(folder).empty());
}

TEST(VncFindingsFile, ADamagedFileHoldsNoFindings) {
  const std::string good_port = R"({"port":5900,"found_at":1})";
  auto with_port = [](const std::string& port) {
    return R"({"version":1,"devices":{"s/a":{"address":"1.2.3.4","ports":[)" + port + "]}}}";
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"cut off", with_port(good_port).substr(0, 40)},
      {"not an object", "[1,2]"},
      {"another version", R"({"version":2,"devices":{}})"},
      {"no version", R"({"devices":{}})"},
      {"devices not an object", R"({"version":1,"devices":[]})"},
      {"device without address", R"({"version":1,"devices":{"s/a":{"ports":[]}}})"},
      {"address not text", R"({"version":1,"devices":{"s/a":{"address":7,"ports":[]}}})"},
      {"port 0", with_port(R"({"port":0,"found_at":1})")},
      {"port too large", with_port(R"({"port":65536,"found_at":1})")},
      {"port as text", with_port(R"({"port":"5900","found_at":1})")},
      {"port with a fraction", with_port(R"({"port":5900.5,"found_at":1})")},
      {"no time", with_port(R"({"port":5900})")},
      {"negative latency", with_port(R"({"port":5900,"found_at":1,"latency_ms":-1})")},
      {"one bad port among good ones", with_port(good_port + "," + R"({"port":-1,"found_at":1})")},
      {"text after the value", R"({"version":1,"devices":{}} x)"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_TRUE(vnc_findings_from_json(text).empty()) << name;
  }
  EXPECT_EQ(vnc_findings_from_json(with_port(good_port)).size(), 1u);
}

TEST(VncFindingsFile, AnUnreadableFileHoldsNoFindings) {
  test::ScratchDir dir;
  EXPECT_TRUE(read_vnc_findings(dir / "missing").empty());

  // A folder in the file's place, and a file far larger than any real one.
  std::filesystem::create_directories(dir / "folder" / std::string(kVncFindingsFile));
  EXPECT_TRUE(read_vnc_findings(dir / "folder").empty());
  std::filesystem::create_directories(dir / "large");
  put(dir / "large" / std::string(kVncFindingsFile),
      R"({"version":1,"devices":{}, "pad":")" + std::string(2 << 20, 'x') + "\"}");
  EXPECT_TRUE(read_vnc_findings(dir / "large").empty());

  // Writing where a folder stands in the way fails with a core error.
  EXPECT_THROW(write_vnc_findings(dir / "folder", sample()), CoreError);
}

} // namespace
} // namespace tdw::engine
