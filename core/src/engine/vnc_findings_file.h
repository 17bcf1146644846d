#pragma once

// The file of the VNC ports found open, in the cache folder:
//
//   {"version": 1,
//    "devices": {"<device key>": {"address": "100.64.0.7",
//                                 "ports": [{"port": 5900, "latency_ms": 12, "found_at": 1765650000}]}}}
//
// "latency_ms" may be left out; "found_at" is in Unix seconds. The file is
// a cache: one that does not read as this format in every part counts as
// holding no findings, and the next save replaces it.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/vnc_findings.h"

namespace tdw::engine {

inline constexpr std::string_view kVncFindingsFile = "vnc-ports.json";

std::string vnc_findings_to_json(const VncFindings& findings);
// No findings for text that is not in the format above.
VncFindings vnc_findings_from_json(std::string_view text);

// The findings in `dir`; none when the file is missing, unreadable, larger
// than any real one (1 MiB) or damaged.
VncFindings read_vnc_findings(const std::filesystem::path& dir);
// Replaces the file in `dir` (created when missing) through a temporary
// file and a rename, so that a reader sees the old or the new content
// whole; the file is readable by its owner only (mode 0600). Throws
// CoreError.
void write_vnc_findings(const std::filesystem::path& dir, const VncFindings& findings);

} // namespace tdw::engine
