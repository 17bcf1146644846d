/* Holds a global key grab on the root window until killed, as another
 * program that took the key first would: x_grab_key alt|ctrl-alt space|c|k
 * Prints "grabbed" once the server has granted the grab. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

static xcb_keycode_t keycode_for(xcb_connection_t* c, xcb_keysym_t sym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t)count), NULL);
  if (!reply) return 0;
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  xcb_keycode_t found = 0;
  for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i) {
    if (syms[i] == sym) found = (xcb_keycode_t)(setup->min_keycode + i / reply->keysyms_per_keycode);
  }
  free(reply);
  return found;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  uint16_t mods = strcmp(argv[1], "ctrl-alt") == 0 ? (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1) : XCB_MOD_MASK_1;
  xcb_keysym_t sym = strcmp(argv[2], "c") == 0 ? 0x63 : strcmp(argv[2], "k") == 0 ? 0x6b : 0x20;
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 1;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_keycode_t code = keycode_for(c, sym);
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  if (error) {
    free(error);
    return 1;
  }
  xcb_flush(c);
  puts("grabbed");
  fflush(stdout);
  for (;;) pause();
}
