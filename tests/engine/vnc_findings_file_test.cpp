#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "engine/vnc_findings_file.h"
#include "error.h"
#include "support/scratch_dir.h"
#include "util.h"

namespace tdw::engine {
namespace {

constexpr Time kDay = 24 * 60 * 60;
const Time kNow = util::now();

VncFindings sample() {
  VncFindings findings;
  findings["s/mac"] =
      DeviceVncFindings{"100.64.0.7", {{5900, 12, kNow - 40 * kDay}, {5901, std::nullopt, 17}}, kNow - 2};
  findings["local/\"quoted\" ü"] = DeviceVncFindings{"fd7a:115c:a1e0::7", {{6000, 0, kNow}}, kNow};
  return findings;
}

// `count` devices, the one with the number i last seen i seconds before
// kNow, each with its address and `ports` VNC ports.
VncFindings many(int count, const std::string& address = "100.64.0.7", int ports = 1) {
  VncFindings findings;
  for (int i = 0; i < count; ++i) {
    DeviceVncFindings device{address, {}, kNow - i};
    for (int p = 0; p < ports; ++p) device.ports.push_back({static_cast<Port>(5900 + p), 12, kNow - 50 * kDay});
    findings["s/" + std::to_string(i)] = std::move(device);
  }
  return findings;
}

void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(VncFindingsFile, WrittenFindingsReadBackTheSame) {
  test::ScratchDir dir;
  const auto folder = dir / "cache" / "Tidewell"; // created when missing
  write_vnc_findings(folder, sample(), kNow);
  EXPECT_EQ(read_vnc_findings(folder), sample());

  struct stat st {};
  ASSERT_EQ(::stat((folder / kVncFindingsFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

  // Replaced whole, also by nothing.
  write_vnc_findings(folder, {}, kNow);
  EXPECT_TRUE(read_vnc_findings(folder).empty());

  // A file written before devices had a time seen: the latest finding's.
  put(folder / kVncFindingsFile,
      R"({"version":1,"devices":{"s/a":{"address":"1.2.3.4","ports":[{"port":5900,"found_at":7},)"
      R"({"port":5901,"found_at":9}]}}})");
  EXPECT_EQ(read_vnc_findings(folder).at("s/a").seen_at, 9);
}

TEST(VncFindingsFile, TheWriterKeepsWhatTheReaderTakes) {
  // 20,000 devices: the 2,000 seen last are kept, well inside the reader's
  // limit.
  test::ScratchDir dir;
  write_vnc_findings(dir.path(), many(20000), kNow);
  const VncFindings read = read_vnc_findings(dir.path());
  ASSERT_EQ(read.size(), kVncFindingsMaxDevices);
  EXPECT_EQ(read.count("s/0"), 1u);
  EXPECT_EQ(read.count("s/1999"), 1u);
  EXPECT_EQ(read.count("s/2000"), 0u);
  EXPECT_LE(std::filesystem::file_size(dir / kVncFindingsFile), kVncFindingsWriteLimit);

  // Devices with long names and many ports: as many as fit, the newest.
  const std::string name(250, 'n');
  write_vnc_findings(dir.path(), many(2000, name, 10), kNow);
  const VncFindings large = read_vnc_findings(dir.path());
  EXPECT_GT(large.size(), 100u);
  EXPECT_LT(large.size(), 2000u);
  EXPECT_EQ(large.count("s/0"), 1u);
  EXPECT_EQ(large.count("s/" + std::to_string(large.size())), 0u);
  EXPECT_LE(std::filesystem::file_size(dir / kVncFindingsFile), kVncFindingsWriteLimit);

  // Devices not seen for 30 days go, whenever their ports were found; the
  // store's memory loses them as well.
  VncFindings aged = sample();
  aged["s/away"] = DeviceVncFindings{"100.64.0.9", {{5900, 3, kNow - 31 * kDay}}, kNow - 31 * kDay};
  aged["s/odd"] = DeviceVncFindings{"100.64.0.9", {{5900, 3, std::numeric_limits<Time>::min()}},
                                    std::numeric_limits<Time>::min()};
  EXPECT_TRUE(keep_within_limits(aged, kNow));
  EXPECT_EQ(aged, sample());
  EXPECT_FALSE(keep_within_limits(aged, kNow));
}

TEST(VncFindingsFile, TwoWritersIntoOneFolderAtOnceEachSucceedAndLeaveAReadableFile) {
  // Two cores on one cache folder, such as the application and `tdw list`,
  // each saving its own findings.
  test::ScratchDir dir;
  const VncFindings first = many(300);
  VncFindings second = many(200);
  std::atomic<bool> done{false};
  std::atomic<int> saved{0};
  std::atomic<int> failed{0};
  auto keep_writing = [&](const VncFindings& findings) {
    for (int round = 0; round < 100; ++round) {
      try {
        write_vnc_findings(dir.path(), findings, kNow);
        ++saved;
      } catch (const CoreError&) {
        ++failed;
      }
    }
  };
  std::thread a([&] { keep_writing(first); });
  std::thread b([&] { keep_writing(second); });
  int torn = 0;
  std::thread reader([&] {
    while (!done) {
      // Once a save has ended, the file always holds one writer's findings whole.
      const bool any_saved = saved > 0;
      const std::size_t read = read_vnc_findings(dir.path()).size();
      if (any_saved && read != first.size() && read != second.size()) ++torn;
    }
  });
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0);
  const VncFindings last = read_vnc_findings(dir.path());
  EXPECT_TRUE(last == first || last == second);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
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
  EXPECT_THROW(write_vnc_findings(dir / "folder", sample(), kNow), CoreError);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "folder"), std::filesystem::directory_iterator()),
            1);
}

} // namespace
} // namespace tdw::engine
