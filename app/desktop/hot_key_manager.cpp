#include "desktop/hot_key_manager.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <memory>

#include "desktop/system_log.h"
#include "desktop/xcb_reply.h"
#include "model/hand_over.h"

namespace tdw::app {
namespace {

// The modifier variants grabbed with each hot key, so that NumLock and
// CapsLock do not get in the way.
constexpr std::array<std::uint16_t, 4> kLockVariants = {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr int kNoX11Status = -1;

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The first key code that produces the keysym, or 0.
std::uint8_t keycodeFor(xcb_connection_t* connection, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
      nullptr));
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  const int per_code = reply->keysyms_per_keycode;
  for (int code = 0; code < count; ++code) {
    for (int column = 0; column < per_code; ++column) {
      if (syms[code * per_code + column] == keysym) {
        return static_cast<std::uint8_t>(setup->min_keycode + code);
      }
    }
  }
  return 0;
}

void logFailure(int status) {
  logLine("Tidewell: hotkey registration failed (" + std::to_string(status) + ")");
}

} // namespace

HotKeyManager& HotKeyManager::shared() {
  static HotKeyManager* manager = new HotKeyManager; // lives as long as the process
  return *manager;
}

void HotKeyManager::release() {
  if (!grab_) return;
  if (xcb_connection_t* connection = x11Connection()) {
    const xcb_window_t root = rootWindow(connection);
    for (std::uint16_t lock : kLockVariants) {
      xcb_ungrab_key(connection, grab_->keycode, root, static_cast<std::uint16_t>(grab_->modifiers | lock));
    }
    xcb_flush(connection);
  }
  grab_.reset();
}

void HotKeyManager::setTaken(bool taken) {
  if (taken_ == taken) return;
  taken_ = taken;
  emit takenChanged();
}

void HotKeyManager::apply(HotKeyPreset preset) {
  release();
  const auto wanted = combo(preset);
  if (!wanted) {
    setTaken(false);
    return;
  }
  if (!filter_installed_ && qGuiApp) {
    qGuiApp->installNativeEventFilter(this);
    filter_installed_ = true;
  }
  xcb_connection_t* connection = x11Connection();
  if (!connection) {
    setTaken(false);
    logFailure(kNoX11Status);
    return;
  }
  const std::uint8_t keycode = keycodeFor(connection, wanted->keysym);
  if (keycode == 0) {
    setTaken(false);
    logFailure(kNoX11Status);
    return;
  }
  const xcb_window_t root = rootWindow(connection);
  std::array<xcb_void_cookie_t, kLockVariants.size()> cookies{};
  for (std::size_t i = 0; i < kLockVariants.size(); ++i) {
    cookies[i] = xcb_grab_key_checked(connection, 1, root,
                                      static_cast<std::uint16_t>(wanted->modifiers | kLockVariants[i]),
                                      keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  int failure = 0;
  for (xcb_void_cookie_t cookie : cookies) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    if (error && failure == 0) failure = error->error_code;
  }
  grab_ = Grab{keycode, wanted->modifiers};
  if (failure != 0) release();
  // BadAccess: another client grabbed the combination first.
  setTaken(failure == XCB_ACCESS);
  if (failure != 0) logFailure(failure);
}

// Called on the main thread.
bool HotKeyManager::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
  if (!grab_ || event_type != "xcb_generic_event_t") return false;
  // Every X event is at least this long. Qt's X11 thread took it from libxcb
  // and queued it for the main thread, both out of ThreadSanitizer's sight:
  // the filter reads a copy.
  xcb_key_press_event_t key;
  TDW_LIBRARY_HAND_OVER_BEGIN();
  std::memcpy(&key, message, sizeof key);
  TDW_LIBRARY_HAND_OVER_END();
  const std::uint8_t type = key.response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  const std::uint16_t lock_bits = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
  const std::uint16_t state = static_cast<std::uint16_t>(key.state & 0xff & ~lock_bits);
  if (key.detail != grab_->keycode || state != grab_->modifiers) return false;
  if (type == XCB_KEY_RELEASE) {
    last_release_time_ = key.time;
    return true;
  }
  // Auto-repeat sends a release and a press with the same time stamp: one
  // hold of the key is one press.
  if (key.time == last_release_time_) return true;
  QMetaObject::invokeMethod(
      this, [this] { if (onTrigger) onTrigger(); }, Qt::QueuedConnection);
  return true;
}

} // namespace tdw::app
