/*
 * Maps each hot-key preset to the raw text it is stored under, the German title the settings
 * picker shows, and the X keysym with modifier bits that gets grabbed. storedHotKeyPreset reads
 * the stored text and matches it against rawValue of each entry in kHotKeyPresets, so only presets
 * listed there can be read back. Text that is missing or names no preset yields
 * kDefaultHotKeyPreset.
 */
#include "desktop/hot_key_preset.h"

#include "model/qt_text.h"
#include "model/user_defaults.h"

namespace tdw::app {
namespace {

constexpr std::uint32_t kKeysymSpace = 0x0020;
constexpr std::uint32_t kKeysymC = 0x0063;
constexpr std::uint32_t kKeysymK = 0x006b;

} // namespace

std::string_view rawValue(HotKeyPreset preset) {
  switch (preset) {
  case HotKeyPreset::OptionSpace: return "optionSpace";
  case HotKeyPreset::ControlOptionSpace: return "controlOptionSpace";
  case HotKeyPreset::ShiftCommandSpace: return "shiftCommandSpace";
  case HotKeyPreset::ControlOptionC: return "controlOptionC";
  case HotKeyPreset::OptionCommandK: return "optionCommandK";
  case HotKeyPreset::Off: return "off";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it reads
  // as "off".
  return "off";
}

std::optional<HotKeyPreset> hotKeyPresetFromRaw(std::string_view raw) {
  // Linear scan in array order; the raw values are all distinct, so at most one preset matches.
  for (HotKeyPreset preset : kHotKeyPresets) {
    if (rawValue(preset) == raw) return preset;
  }
  return std::nullopt;
}

HotKeyPreset storedHotKeyPreset() {
  // A missing value becomes an empty text, which matches no raw value, so it falls back to the
  // default like unknown text does.
  const auto text = defaults::textValue(defaults::kHotkey).value_or(QString());
  return hotKeyPresetFromRaw(utf8(text)).value_or(kDefaultHotKeyPreset);
}

QString title(HotKeyPreset preset) {
  switch (preset) {
  case HotKeyPreset::OptionSpace: return QStringLiteral("Alt+Leertaste");
  case HotKeyPreset::ControlOptionSpace: return QStringLiteral("Strg+Alt+Leertaste");
  case HotKeyPreset::ShiftCommandSpace: return QStringLiteral("Umschalt+Super+Leertaste");
  case HotKeyPreset::ControlOptionC: return QStringLiteral("Strg+Alt+C");
  case HotKeyPreset::OptionCommandK: return QStringLiteral("Alt+Super+K");
  case HotKeyPreset::Off: return QStringLiteral("Aus");
  }
  return {};
}

std::optional<HotKeyCombo> combo(HotKeyPreset preset) {
  switch (preset) {
  // The modifiers are kMod* bits ORed together, e.g. ControlOptionC gives (1<<2)|(1<<3) = 12 with
  // the C keysym.
  case HotKeyPreset::OptionSpace: return HotKeyCombo{kKeysymSpace, kModAlt};
  case HotKeyPreset::ControlOptionSpace: return HotKeyCombo{kKeysymSpace, kModControl | kModAlt};
  case HotKeyPreset::ShiftCommandSpace: return HotKeyCombo{kKeysymSpace, kModShift | kModSuper};
  case HotKeyPreset::ControlOptionC: return HotKeyCombo{kKeysymC, kModControl | kModAlt};
  case HotKeyPreset::OptionCommandK: return HotKeyCombo{kKeysymK, kModAlt | kModSuper};
  // Off has no combo, so applying it grabs no key.
  case HotKeyPreset::Off: return std::nullopt;
  }
  return std::nullopt;
}

} // namespace tdw::app
