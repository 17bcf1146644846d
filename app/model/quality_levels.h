#pragma once

// The image-quality levels of the built-in viewer, offered by its toolbar
// and by the connection settings.

#include <array>
#include <cstdint>

namespace tdw::app {

struct QualityLevel {
  const char* title;
  std::uint8_t value;
};

// The image-quality levels, lowest first.
inline constexpr std::array<QualityLevel, 4> kQualityLevels = {{
    {"Schnell (wenig Bandbreite)", 3},
    {"Ausgewogen", 7},
    {"Hoch", 9},
    {"Verlustfrei", 10},
}};

} // namespace tdw::app
