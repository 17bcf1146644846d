/*
 * Keeps Tidewell's windows in or out of the taskbar on X11 by setting _NET_WM_STATE_SKIP_TASKBAR
 * over a direct xcb connection. The process-wide TaskbarPolicy holds the choice and the windows
 * that follow it; follow applies the choice at once and installs an event filter so every later
 * Show applies it again. setSkipTaskbar asks the window manager with a client message while the
 * window is visible, and writes or removes the state property itself while it is not. Without an
 * X11 connection or the needed atoms nothing happens.
 */
#include "desktop/taskbar_policy.h"

#include <QEvent>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "desktop/xcb_reply.h"

namespace tdw::app {
namespace {

// Interns the atom (creating it if needed); any failure gives a null reply and so XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

void setSkipTaskbar(QWidget& window, bool skip) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Without an X11 connection there is nothing to set, and the call does nothing.
  if (!x11) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip_taskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  // Either atom missing means the request cannot be spelt, so nothing is sent.
  if (state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE) return;
  // A mapped window's state belongs to the window manager, which only takes changes through a
  // message to the root window.
  if (window.isVisible()) {
    // A mapped window asks the window manager.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    message.data.data32[1] = skip_taskbar;
    message.data.data32[3] = 1; // from an application
    // The message goes to the first screen's root with both substructure masks, which is where a
    // window manager listens for state requests.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else if (skip) {
    // An unmapped window carries the state into its mapping.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip_taskbar);
  } else {
    // Removes the whole _NET_WM_STATE property of the unmapped window, not only the skip entry.
    xcb_delete_property(connection, id, state);
  }
  // Flushed at once so the request reaches the server without waiting for Qt's next flush.
  xcb_flush(connection);
}

TaskbarPolicy& TaskbarPolicy::shared() {
  static TaskbarPolicy* policy = new TaskbarPolicy; // lives as long as the process
  return *policy;
}

void TaskbarPolicy::setShowInTaskbar(bool show) {
  show_ = show;
  // A window destroyed since it was followed reads as null and is skipped; entries are never
  // removed from the list.
  for (const QPointer<QWidget>& window : windows_) {
    if (window) setSkipTaskbar(*window, !show_);
  }
}

void TaskbarPolicy::follow(QWidget& window) {
  windows_.emplace_back(&window);
  window.installEventFilter(this);
  // While windows are shown in the taskbar, a newly followed one needs no change.
  if (!show_) setSkipTaskbar(window, true);
}

bool TaskbarPolicy::eventFilter(QObject* watched, QEvent* event) {
  // Applied again on each Show because a hidden window is mapped anew; returning false lets the
  // Show go on as usual.
  if (event->type() == QEvent::Show && !show_) {
    if (auto* window = qobject_cast<QWidget*>(watched)) setSkipTaskbar(*window, true);
  }
  return false;
}

} // namespace tdw::app
