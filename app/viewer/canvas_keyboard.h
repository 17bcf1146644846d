#pragma once

// The keyboard side of the canvas: which keysym each key press sends, the
// keys held on the remote side (by native scan code, so that a key-up goes
// out only for a key whose press was sent), auto-repeat, the modifiers left
// and right, AltGr composing, Caps Lock and Super as Control.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

namespace tdw::app {

// One key event as the canvas got it.
struct KeyStroke {
  int qt_key = 0;
  QString text;
  Qt::KeyboardModifiers modifiers;
  std::uint32_t native_scan_code = 0; // 0: none (then the Qt key identifies it)
  std::uint32_t native_keysym = 0;    // 0: none
  bool auto_repeat = false;
};

class CanvasKeyboard {
 public:
  // Sends one key event to the remote side.
  using Send = std::function<void(std::uint32_t keysym, bool down)>;

  // The Super keys go out as the left Control key when on, else as Super.
  void setCommandAsControl(bool on) { command_as_control_ = on; }
  bool commandAsControl() const { return command_as_control_; }

  // The shortcuts that stay with this computer: Super with Ctrl+F, Q, W, H,
  // the grave accent, or Alt+M.
  static bool isLocalShortcut(const KeyStroke& stroke);

  void press(const KeyStroke& stroke, const Send& send);
  void release(const KeyStroke& stroke, const Send& send);
  // Releases every key held on the remote side and the modifiers.
  void releaseAll(const Send& send);

  bool altGrDown() const { return alt_gr_down_; }
  std::size_t pressedCount() const { return pressed_.size(); }

 private:
  static std::uint64_t identity(const KeyStroke& stroke);
  void down(const KeyStroke& stroke, std::uint32_t keysym, const Send& send);

  bool command_as_control_ = true;
  std::map<std::uint64_t, std::uint32_t> pressed_; // key → keysym sent for it
  bool alt_gr_down_ = false;
  bool alt_sent_ = false; // Alt_L went down during the current AltGr hold
};

} // namespace tdw::app
