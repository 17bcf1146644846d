#pragma once

// German date texts: absolute (medium date, short time) and relative to now.

#include <QString>
#include <cstdint>
#include <optional>

namespace tdw::app::fmt {

// "12.12.2026, 18:37" in local time.
QString dateTime(std::int64_t unix_seconds);
// "–" for none; "gerade eben" for a moment less than 45 s ago or in the
// future; otherwise a short German relative text such as "vor 5 Min.".
QString ago(std::optional<std::int64_t> unix_seconds, double now);
QString ago(std::optional<std::int64_t> unix_seconds);
// A byte count in the 1024-based style: "512 Byte", "1,5 KB", "3,2 MB".
QString bytes(std::uint64_t count);

} // namespace tdw::app::fmt
