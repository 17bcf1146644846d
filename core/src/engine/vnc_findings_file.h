#pragma once

// The file of the VNC ports found open, in the cache folder:
//
//   {"version": 1,
//    "devices": {"<device key>": {"address": "100.64.0.7", "seen_at": 1765650000,
//                                 "ports": [{"port": 5900, "latency_ms": 12, "found_at": 1765650000}]}}}
//
// "latency_ms" may be left out; "seen_at" too (a file written before it
// existed), and then the latest "found_at" stands for it. Times are in Unix
// seconds. The file is a cache: one that does not read as this format in
// every part counts as holding no findings, and the next save replaces it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/vnc_findings.h"

namespace tdw::engine {

inline constexpr std::string_view kVncFindingsFile = "vnc-ports.json";

// The largest file the reader takes; anything larger holds no findings.
inline constexpr std::size_t kVncFindingsReadLimit = std::size_t{1} << 20;
// What the writer keeps, well inside that: the devices seen in the last 30
// days, and of those the most recently seen, up to 2,000 devices and half
// the reader's limit in bytes.
inline constexpr Time kVncFindingsKeptSecs = 30 * 24 * 60 * 60;
inline constexpr std::size_t kVncFindingsMaxDevices = 2000;
inline constexpr std::size_t kVncFindingsWriteLimit = kVncFindingsReadLimit / 2;

std::string vnc_findings_to_json(const VncFindings& findings);
// No findings for text that is not in the format above.
VncFindings vnc_findings_from_json(std::string_view text);

// Drops from `findings` what the writer does not keep at `now` (above);
// returns whether anything went.
bool keep_within_limits(VncFindings& findings, Time now);

// The findings in `dir`; none when the file is missing, unreadable, larger
// than kVncFindingsReadLimit or damaged.
VncFindings read_vnc_findings(const std::filesystem::path& dir);
// Replaces the file in `dir` (created when missing) with what
// keep_within_limits keeps of `findings` at `now`, through os::replace_file:
// a reader sees the old or the new content whole, also with another process
// writing at the same time; the file is readable by its owner only (mode
// 0600). Throws CoreError.
void write_vnc_findings(const std::filesystem::path& dir, VncFindings findings, Time now);

} // namespace tdw::engine
