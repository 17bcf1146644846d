#pragma once

// What the keyboard delivers, turned into the X11 keysyms that the remote
// framebuffer protocol's key events carry: a table for the keys that type no
// character (editing, navigation, function keys), the modifier keys told
// apart left and right, and the rule for characters. Pure functions.

#include <QString>
#include <cstdint>
#include <optional>

namespace tdw::app::key_map {

inline constexpr std::uint32_t kShiftL = 0xFFE1;
inline constexpr std::uint32_t kShiftR = 0xFFE2;
inline constexpr std::uint32_t kControlL = 0xFFE3;
inline constexpr std::uint32_t kControlR = 0xFFE4;
inline constexpr std::uint32_t kCapsLock = 0xFFE5;
inline constexpr std::uint32_t kAltL = 0xFFE9;
inline constexpr std::uint32_t kAltR = 0xFFEA;
inline constexpr std::uint32_t kSuperL = 0xFFEB;
inline constexpr std::uint32_t kSuperR = 0xFFEC;

// The keysym of a key that types no character (Qt::Key value), else none.
std::optional<std::uint32_t> special(int qt_key);

// The modifier keys as the canvas handles them.
enum class Modifier { Shift, Control, Alt, Super, CapsLock, AltGr };
struct ModifierKey {
  Modifier modifier;
  bool right = false;
};
// The modifier of a key, named by the key's native keysym where the
// platform gives one (0: none; then Qt's key decides and the left key of a
// pair is assumed).
std::optional<ModifierKey> modifier(int qt_key, std::uint32_t native_keysym);

// The character rule: the keysym of one Unicode scalar.
std::optional<std::uint32_t> keysymFor(char32_t scalar);
// A text of exactly one scalar gives that scalar's keysym; no text, an empty
// text or two or more scalars give none.
std::optional<std::uint32_t> keysymFor(const std::optional<QString>& text);

// The character of a key press as the remote side should get it. Without
// Control it is the typed text (Shift and AltGr applied). With Control it
// comes from the key itself, never from the control character the desktop
// makes of it: the native keysym when it names a character, else Qt's key
// code (lower case unless Shift is held).
std::optional<QString> keyText(const QString& text, int qt_key, std::uint32_t native_keysym,
                               bool control, bool shift);

} // namespace tdw::app::key_map
