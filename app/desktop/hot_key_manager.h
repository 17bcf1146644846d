#pragma once

// The one global hot key: grabbed on the X11 root window (with the NumLock
// and CapsLock variants), its presses handed to `onTrigger` on the main
// thread. Without X11, or when another client holds the key, registration
// fails with one log line and no hot key is active; a key held by another
// client is also kept as `isTaken()` for the settings to show.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "desktop/hot_key_preset.h"

namespace tdw::app {

class HotKeyManager final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  static HotKeyManager& shared();

  // Run on the main thread for each press; may be replaced at any time.
  std::function<void()> onTrigger;

  // Releases the current hot key, then grabs the preset's (nothing for Off).
  void apply(HotKeyPreset preset);
  bool isActive() const { return grab_.has_value(); }
  // The X server refused the last preset applied: another program holds it.
  bool isTaken() const { return taken_; }

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 signals:
  void takenChanged();

 private:
  HotKeyManager() = default;
  void release();
  void setTaken(bool taken);

  struct Grab {
    std::uint8_t keycode;
    std::uint16_t modifiers;
  };
  std::optional<Grab> grab_;
  bool filter_installed_ = false;
  bool taken_ = false;
  std::uint32_t last_release_time_ = 0;
};

} // namespace tdw::app
