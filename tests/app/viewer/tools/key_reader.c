/* Prints the key events that reach a window on an X display, one line each:
 * "down KEYSYM" or "up KEYSYM" with the keysym in hexadecimal, as the
 * display's own keyboard map names it for the event's modifiers. The window
 * takes the keyboard focus of its display (a VNC server's display has no
 * window manager). Writes "ready" once it listens; ends when stdin closes
 * or after the given number of seconds (default 60).
 *
 * Usage: DISPLAY=:N tdw_key_reader [SECONDS] */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

/* The keyboard map as the server has it now: a VNC server adds keysyms to
 * its map while keys arrive, so the map is read again for every event. */
static xkb_keysym_t keysym_of(xcb_connection_t* c, struct xkb_context* ctx, int32_t device,
                              xcb_keycode_t code, uint16_t state) {
  struct xkb_keymap* keymap = xkb_x11_keymap_new_from_device(ctx, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return 0;
  struct xkb_state* xs = xkb_state_new(keymap);
  /* Core state: modifiers in the low byte, the group in bits 13 and 14. */
  xkb_state_update_mask(xs, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(xs, code);
  xkb_state_unref(xs);
  xkb_keymap_unref(keymap);
  return sym;
}

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 60;
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 2;
  if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, NULL, NULL, NULL, NULL)) {
    return 3;
  }
  struct xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  xcb_map_window(c, window);
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* a round trip: focus is set */
  printf("ready\n");
  fflush(stdout);

  const time_t end = time(NULL) + seconds;
  struct pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {0, POLLIN, 0}};
  while (time(NULL) < end) {
    xcb_generic_event_t* event;
    while ((event = xcb_poll_for_event(c)) != NULL) {
      const uint8_t type = event->response_type & 0x7F;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const xcb_key_press_event_t* key = (const xcb_key_press_event_t*)event;
        printf("%s %x\n", type == XCB_KEY_PRESS ? "down" : "up",
               (unsigned)keysym_of(c, ctx, device, key->detail, key->state));
        fflush(stdout);
      }
      free(event);
    }
    if (xcb_connection_has_error(c)) break;
    if (poll(fds, 2, 200) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) break;
    }
  }
  xkb_context_unref(ctx);
  xcb_disconnect(c);
  return 0;
}
