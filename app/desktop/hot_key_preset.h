#pragma once

// The global hot keys the user can choose from, stored by raw value under
// the user default "hotkey".

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tdw::app {

enum class HotKeyPreset {
  OptionSpace,
  ControlOptionSpace,
  ShiftCommandSpace,
  ControlOptionC,
  OptionCommandK,
  Off
};

// Without a stored choice: Alt+Space opens the window menu on GNOME and
// openbox and KRunner on KDE, so the window manager holds it already.
inline constexpr HotKeyPreset kDefaultHotKeyPreset = HotKeyPreset::ControlOptionSpace;

inline constexpr std::array<HotKeyPreset, 6> kHotKeyPresets = {
    HotKeyPreset::OptionSpace,    HotKeyPreset::ControlOptionSpace, HotKeyPreset::ShiftCommandSpace,
    HotKeyPreset::ControlOptionC, HotKeyPreset::OptionCommandK,     HotKeyPreset::Off};

// X11 modifier bits as in the core protocol's key masks.
inline constexpr std::uint16_t kModShift = 1u << 0;
inline constexpr std::uint16_t kModControl = 1u << 2;
inline constexpr std::uint16_t kModAlt = 1u << 3;   // Mod1
inline constexpr std::uint16_t kModSuper = 1u << 6; // Mod4

struct HotKeyCombo {
  std::uint32_t keysym;    // X keysym of the key
  std::uint16_t modifiers; // kMod* bits
};

std::string_view rawValue(HotKeyPreset preset);
// Exact match of a raw value; none for any other text.
std::optional<HotKeyPreset> hotKeyPresetFromRaw(std::string_view raw);
// The stored preset: no value, or one that names no preset, counts as the
// default preset.
HotKeyPreset storedHotKeyPreset();
// What the settings picker shows ("Alt+Leertaste", …, "Aus").
QString title(HotKeyPreset preset);
// The key and modifiers; none for Off.
std::optional<HotKeyCombo> combo(HotKeyPreset preset);

} // namespace tdw::app
