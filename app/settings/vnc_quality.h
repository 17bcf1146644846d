#pragma once

// The image-quality levels of the built-in viewer, in the order they are
// offered, each with its title and the quality value handed to the session.

#include <QString>
#include <array>
#include <cstdint>

namespace tdw::app::vnc_quality {

struct Level {
  const char* title; // UTF-8
  std::uint8_t value;
};

inline constexpr std::array<Level, 4> kLevels = {{
    {"Schnell (wenig Bandbreite)", 3},
    {"Ausgewogen", 7},
    {"Hoch", 9},
    {"Verlustfrei", 10},
}};

inline QString title(const Level& level) { return QString::fromUtf8(level.title); }

} // namespace tdw::app::vnc_quality
