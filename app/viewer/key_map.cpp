/*
 * Maps Qt keyboard input to X11 keysyms for key events; the functions share no state. Keys that
 * type nothing are looked up in a fixed table, and function keys are computed by offset. Modifiers
 * are named by the native keysym first, and by Qt's key only when that names none. Characters
 * become keysyms by one arithmetic rule. Under Control, the character is rebuilt from the key
 * itself rather than taken from the typed text.
 */
#include "viewer/key_map.h"

#include <QChar>
#include <QList>
#include <array>
#include <utility>

namespace tdw::app::key_map {
namespace {

// Qt key → keysym for the keys without a character. F1 … F35 follow below.
constexpr std::array<std::pair<int, std::uint32_t>, 22> kSpecial = {{
    {Qt::Key_Return, 0xFF0D},   {Qt::Key_Enter, 0xFF8D},    {Qt::Key_Tab, 0xFF09},
    {Qt::Key_Backtab, 0xFF09},  {Qt::Key_Backspace, 0xFF08}, {Qt::Key_Delete, 0xFFFF},
    {Qt::Key_Escape, 0xFF1B},   {Qt::Key_Left, 0xFF51},     {Qt::Key_Right, 0xFF53},
    {Qt::Key_Down, 0xFF54},     {Qt::Key_Up, 0xFF52},       {Qt::Key_Home, 0xFF50},
    {Qt::Key_End, 0xFF57},      {Qt::Key_PageUp, 0xFF55},   {Qt::Key_PageDown, 0xFF56},
    {Qt::Key_Insert, 0xFF63},   {Qt::Key_Help, 0xFF63},     {Qt::Key_NumLock, 0xFF7F},
    {Qt::Key_Print, 0xFF61},    {Qt::Key_Pause, 0xFF13},    {Qt::Key_ScrollLock, 0xFF14},
    {Qt::Key_Menu, 0xFF67},
}};

// This is F1's keysym, and F2 … F35 follow it one by one, so Qt::Key_F5 gives 0xFFBE + 4 = 0xFFC2.
constexpr std::uint32_t kF1 = 0xFFBE;

// Native keysyms of modifier keys that go out as others.
constexpr std::uint32_t kNativeMetaL = 0xFFE7;
constexpr std::uint32_t kNativeMetaR = 0xFFE8;
constexpr std::uint32_t kNativeHyperL = 0xFFED;
constexpr std::uint32_t kNativeHyperR = 0xFFEE;
constexpr std::uint32_t kNativeLevel3Shift = 0xFE03;
constexpr std::uint32_t kNativeModeSwitch = 0xFF7E;

// Printable Latin-1 keysyms equal their character. The third range is 0x01000000 plus a scalar
// from U+0100 to U+10FFFF, which is the form keysymFor gives characters beyond Latin-1.
bool isCharacterKeysym(std::uint32_t keysym) {
  return (keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF) ||
         (keysym >= 0x01000100 && keysym <= 0x0110FFFF);
}

} // namespace

// Linear scan of the 22 entries. Several keys share a keysym, so Tab and Backtab give the same
// value, as do Insert and Help.
std::optional<std::uint32_t> special(int qt_key) {
  for (const auto& [key, keysym] : kSpecial) {
    if (key == qt_key) return keysym;
  }
  // This relies on Qt::Key_F1 … Key_F35 being consecutive values.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F35) {
    return kF1 + static_cast<std::uint32_t>(qt_key - Qt::Key_F1);
  }
  return std::nullopt;
}

std::optional<ModifierKey> modifier(int qt_key, std::uint32_t native_keysym) {
  // The native keysym names the key exactly (left or right, Meta or Super).
  switch (native_keysym) {
  case kShiftL: return ModifierKey{Modifier::Shift, false};
  case kShiftR: return ModifierKey{Modifier::Shift, true};
  case kControlL: return ModifierKey{Modifier::Control, false};
  case kControlR: return ModifierKey{Modifier::Control, true};
  case kNativeMetaL: // X11 gives Meta for Alt with Shift held
  case kAltL: return ModifierKey{Modifier::Alt, false};
  case kNativeMetaR:
  case kAltR: return ModifierKey{Modifier::Alt, true};
  case kSuperL:
  case kNativeHyperL: return ModifierKey{Modifier::Super, false};
  case kSuperR:
  case kNativeHyperR: return ModifierKey{Modifier::Super, true};
  // Caps Lock has no right-hand twin, so it is always reported as left.
  case kCapsLock: return ModifierKey{Modifier::CapsLock, false};
  case kNativeLevel3Shift:
  // AltGr is always reported as the right key of a pair.
  case kNativeModeSwitch: return ModifierKey{Modifier::AltGr, true};
  default: break;
  }
  // Without a native keysym: Qt's key, the left one of a pair.
  switch (qt_key) {
  case Qt::Key_Shift: return ModifierKey{Modifier::Shift, false};
  case Qt::Key_Control: return ModifierKey{Modifier::Control, false};
  case Qt::Key_Alt: return ModifierKey{Modifier::Alt, false};
  case Qt::Key_Meta: // Qt's Meta is the Super (Windows) key
  case Qt::Key_Super_L:
  case Qt::Key_Hyper_L: return ModifierKey{Modifier::Super, false};
  case Qt::Key_Super_R:
  case Qt::Key_Hyper_R: return ModifierKey{Modifier::Super, true};
  case Qt::Key_CapsLock: return ModifierKey{Modifier::CapsLock, false};
  case Qt::Key_AltGr:
  case Qt::Key_Mode_switch: return ModifierKey{Modifier::AltGr, true};
  default: return std::nullopt;
  }
}

std::optional<std::uint32_t> keysymFor(char32_t scalar) {
  const std::uint32_t v = scalar;
  // Both codes give the Return keysym 0xFF0D of kSpecial; likewise 8 and 127 give Backspace's
  // keysym, 9 gives Tab's and 27 gives Escape's.
  if (v == 3 || v == 13) return 0xFF0D;
  if (v == 8 || v == 127) return 0xFF08;
  if (v == 9) return 0xFF09;
  if (v == 27) return 0xFF1B;
  // Printable ASCII and the upper Latin-1 half are their own keysyms, e.g. 'a' (0x61) gives 0x61.
  if ((v >= 32 && v <= 126) || (v >= 160 && v <= 255)) return v;
  // The remaining control codes below 32 have no keysym.
  if (v < 32) return std::nullopt;
  if (v >= 0xF700 && v <= 0xF8FF) return std::nullopt;
  // Everything else is offset by 0x01000000, so '€' (U+20AC) gives 0x010020AC.
  return 0x01000000u + v;
}

std::optional<std::uint32_t> keysymFor(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  // toUcs4 joins surrogate pairs, so a character outside the BMP counts as one scalar.
  const QList<uint> scalars = text->toUcs4();
  if (scalars.size() != 1) return std::nullopt;
  return keysymFor(static_cast<char32_t>(scalars.front()));
}

std::optional<QString> keyText(const QString& text, int qt_key, std::uint32_t native_keysym,
                               bool control, bool shift) {
  // Without Control, the typed text passes through unchanged, even when it is empty.
  if (!control) return text;
  if (isCharacterKeysym(native_keysym)) {
    // Reverses keysymFor's offset: 0x010020AC gives U+20AC, while a Latin-1 keysym is the scalar
    // itself.
    const char32_t scalar = native_keysym >= 0x01000000 ? native_keysym - 0x01000000 : native_keysym;
    return QString::fromUcs4(&scalar, 1);
  }
  // Accepts Qt key codes in printable Latin-1 (0x20–0x7E, 0xA0–0xFF). Qt gives letters as upper
  // case, so Ctrl+C with Qt::Key_C (0x43) gives "c", or "C" with Shift held.
  if (qt_key >= 0x20 && qt_key <= 0xFF && qt_key != 0x7F && !(qt_key > 0x7E && qt_key < 0xA0)) {
    const QChar c(static_cast<char16_t>(qt_key));
    return QString(shift ? c : c.toLower());
  }
  return std::nullopt;
}

} // namespace tdw::app::key_map
