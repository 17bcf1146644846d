/*
 * Translates local key events into keysym down and up calls through a Send callback supplied by
 * the caller. press resolves a keysym (a modifier, a special key, an AltGr composition or the
 * key's text) and records it in pressed_ under the key's identity. release looks that identity up
 * and sends the up for whichever keysym went down, so the right keysym is released even if the
 * modifiers changed in between. releaseAll empties pressed_ and forces every listed modifier up.
 */
#include "viewer/canvas_keyboard.h"

#include <array>
#include <optional>

#include "viewer/key_map.h"

namespace tdw::app {

namespace km = key_map;

bool CanvasKeyboard::isLocalShortcut(const KeyStroke& stroke) {
  const Qt::KeyboardModifiers m = stroke.modifiers;
  // Only combinations that include Super can be local shortcuts; every other stroke goes on to the
  // remote side.
  if (!(m & Qt::MetaModifier)) return false;
  switch (stroke.qt_key) {
  case Qt::Key_F: return (m & Qt::ControlModifier) != 0;
  case Qt::Key_Q:
  case Qt::Key_W:
  case Qt::Key_H:
  case Qt::Key_QuoteLeft: return true;
  case Qt::Key_M: return (m & Qt::AltModifier) != 0;
  default: return false;
  }
}

std::uint64_t CanvasKeyboard::identity(const KeyStroke& stroke) {
  // Scan codes fit in 32 bits, so setting bit 32 keeps a Qt-key identity from colliding with any
  // scan code. Example: a key with no scan code and Qt key K becomes 2^32 + K.
  if (stroke.native_scan_code != 0) return stroke.native_scan_code;
  return (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(stroke.qt_key);
}

void CanvasKeyboard::down(const KeyStroke& stroke, std::uint32_t keysym, const Send& send) {
  // Pressing the same identity again overwrites the earlier keysym, and only the latest one is
  // released later.
  pressed_[identity(stroke)] = keysym;
  send(keysym, true);
}

void CanvasKeyboard::press(const KeyStroke& stroke, const Send& send) {
  if (isLocalShortcut(stroke)) return;
  const std::uint64_t id = identity(stroke);
  if (stroke.auto_repeat) {
    // A repeat sends what the first press sent, whatever changed since.
    if (auto it = pressed_.find(id); it != pressed_.end()) {
      // Repeats send another down with no up in between, which matches release ignoring
      // auto-repeat releases.
      send(it->second, true);
      return;
    }
  }

  if (const auto mod = km::modifier(stroke.qt_key, stroke.native_keysym)) {
    switch (mod->modifier) {
    case km::Modifier::Shift: down(stroke, mod->right ? km::kShiftR : km::kShiftL, send); return;
    case km::Modifier::Control: down(stroke, mod->right ? km::kControlR : km::kControlL, send); return;
    case km::Modifier::Alt: down(stroke, mod->right ? km::kAltR : km::kAltL, send); return;
    case km::Modifier::Super:
      // With command_as_control_ on (the default), either Super key goes out as the left Control
      // key.
      down(stroke, command_as_control_ ? km::kControlL : (mod->right ? km::kSuperR : km::kSuperL), send);
      return;
    case km::Modifier::CapsLock:
      // Every press toggles the lock: a press and release on the remote side.
      if (stroke.auto_repeat) return;
      send(km::kCapsLock, true);
      send(km::kCapsLock, false);
      return;
    case km::Modifier::AltGr:
      // Sends nothing itself: the characters it composes go out plain.
      alt_gr_down_ = true;
      return;
    }
  }

  // Keys without a character ignore AltGr.
  if (const auto keysym = km::special(stroke.qt_key)) {
    down(stroke, *keysym, send);
    return;
  }

  const bool control = (stroke.modifiers & Qt::ControlModifier) != 0;
  const bool shift = (stroke.modifiers & Qt::ShiftModifier) != 0;
  // With Ctrl held, AltGr composition is skipped and the key takes the ordinary path below.
  if (alt_gr_down_ && !control) {
    const auto composed = km::keysymFor(stroke.text);
    // Values below 32 are control characters rather than composed characters, so they fall through
    // to the Alt path.
    if (composed && *composed >= 32) {
      down(stroke, *composed, send);
      return;
    }
    // AltGr composed nothing: the key goes out with Alt.
    if (!alt_sent_) {
      send(km::kAltL, true);
      alt_sent_ = true;
    }
    // Passing empty text and no native keysym means the keysym comes only from the Qt key and the
    // Shift state.
    const auto plain = km::keysymFor(km::keyText({}, stroke.qt_key, 0, true, shift));
    if (plain) down(stroke, *plain, send);
    return;
  }

  const auto keysym = km::keysymFor(km::keyText(stroke.text, stroke.qt_key, stroke.native_keysym, control, shift));
  // A key without a keysym never enters pressed_, so its release sends nothing.
  if (!keysym) return;
  down(stroke, *keysym, send);
}

void CanvasKeyboard::release(const KeyStroke& stroke, const Send& send) {
  // The desktop's repeat sends a release before every repeated press.
  if (stroke.auto_repeat) return;
  if (const auto mod = km::modifier(stroke.qt_key, stroke.native_keysym);
      mod && mod->modifier == km::Modifier::AltGr) {
    alt_gr_down_ = false;
    if (alt_sent_) {
      send(km::kAltL, false);
      alt_sent_ = false;
    }
    return;
  }
  // A release uses the keysym recorded at press time. Identities never recorded, such as local
  // shortcuts, dropped keys and Caps Lock, send nothing.
  const auto it = pressed_.find(identity(stroke));
  if (it == pressed_.end()) return;
  const std::uint32_t keysym = it->second;
  pressed_.erase(it);
  send(keysym, false);
}

void CanvasKeyboard::releaseAll(const Send& send) {
  for (const auto& [id, keysym] : pressed_) send(keysym, false);
  pressed_.clear();
  // These modifiers are released unconditionally, even if they were never pressed, and the AltGr
  // state is reset as well.
  constexpr std::array<std::uint32_t, 7> kModifiers = {km::kShiftL, km::kShiftR, km::kControlL, km::kControlR,
                                                       km::kAltL,   km::kSuperL, km::kSuperR};
  for (std::uint32_t keysym : kModifiers) send(keysym, false);
  alt_gr_down_ = false;
  alt_sent_ = false;
}

} // namespace tdw::app
