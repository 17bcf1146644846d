/*
 * Draws on, reads from and watches the root window of an X display for tests. The constructor
 * opens the connection and the destructor closes it; the destructor is the only member that checks
 * dpy_ for null, so callers check ok() before anything else. drawPattern pushes a generated 24-bit
 * image to the root window and grab reads the whole root window back as a QImage.
 * watchClipboardOwner must run before clipboardOwnerChanges, because it sets fixes_event_base_ and
 * subscribes to the events that the counter compares against it.
 */
#include "viewer/x_screen.h"

#include <vector>

// Xlib last: its macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

namespace tdw::app::testing {

// XOpenDisplay returns null when the display cannot be opened, and ok() then reports false.
XScreen::XScreen(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}

XScreen::~XScreen() {
  if (dpy_) XCloseDisplay(dpy_);
}

void XScreen::drawPattern(int width, int height, unsigned seed) {
  std::vector<std::uint32_t> data(std::size_t(width) * height);
  // The seed is scrambled into the starting state of the generator that fills the lower right
  // quarter, so different seeds give different noise.
  std::uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t v;
      // Top half: red rises with x and green with y. Blue is x + y + seed modulo 256. With width
      // 640 and x = 320, red is 320 * 255 / 640 = 127.
      if (y < height / 2) {
        v = std::uint32_t((x * 255 / width) << 16 | (y * 255 / height) << 8 | ((x + y + int(seed)) & 0xFF));
      } else if (x < width / 2) {
        // Lower left quarter: vertical stripes 8 pixels wide. x 0–7 gets 0x2040C0 and x 8–15 gets
        // 0xF0F0F0.
        v = (x / 8) % 2 ? 0xF0F0F0 : 0x2040C0;
      } else {
        // Lower right quarter: each pixel advances the generator one step and takes its upper 24
        // bits as the colour.
        state = state * 1664525u + 1013904223u;
        v = state >> 8;
      }
      // Stored as 0x00RRGGBB, one 32-bit word per pixel.
      data[std::size_t(y) * width + x] = v & 0xFFFFFF;
    }
  }
  const int screen = DefaultScreen(dpy_);
  // Depth 24 with 32 bits per pixel, and a bytes_per_line of 0 lets Xlib work the row length out
  // from the width. The image points straight at the vector's buffer.
  XImage* image = XCreateImage(dpy_, DefaultVisual(dpy_, screen), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(data.data()), unsigned(width), unsigned(height), 32, 0);
  XPutImage(dpy_, DefaultRootWindow(dpy_), DefaultGC(dpy_, screen), image, 0, 0, 0, 0, unsigned(width),
            unsigned(height));
  // XDestroyImage would free image->data too. With it cleared, only the XImage structure goes, and
  // the vector frees its own buffer at the end of the method.
  image->data = nullptr; // owned by the vector
  XDestroyImage(image);
  // Waits until the server has processed the put, so a grab right after it sees the pattern.
  XSync(dpy_, False);
}

QImage XScreen::grab() {
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy_, DefaultRootWindow(dpy_), &attrs);
  // Reads the root window at its full size, as reported by the attributes.
  XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), 0, 0, unsigned(attrs.width), unsigned(attrs.height),
                            AllPlanes, ZPixmap);
  QImage out(attrs.width, attrs.height, QImage::Format_RGB32);
  for (int y = 0; y < attrs.height; ++y) {
    for (int x = 0; x < attrs.width; ++x) {
      // Only the low 24 bits of the server's pixel are kept, with alpha forced to 0xFF, so the
      // values compare equal to what QImage::pixel returns.
      out.setPixel(x, y, 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFF));
    }
  }
  // Frees the XImage together with the pixel data that XGetImage allocated.
  XDestroyImage(image);
  return out;
}

void XScreen::defineCursor() {
  XDefineCursor(dpy_, DefaultRootWindow(dpy_), XCreateFontCursor(dpy_, XC_crosshair));
  // Makes the server apply the cursor before the method returns.
  XSync(dpy_, False);
}

void XScreen::watchClipboardOwner() {
  int error_base = 0;
  // fixes_event_base_ receives the offset that turns XFixesSelectionNotify into the event type the
  // server actually sends. The return value is not checked.
  XFixesQueryExtension(dpy_, &fixes_event_base_, &error_base);
  XFixesSelectSelectionInput(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  XSync(dpy_, False);
}

int XScreen::clipboardOwnerChanges() {
  XSync(dpy_, False);
  // After the sync, every queued event is drained. Events of any other type are read and
  // discarded.
  while (XPending(dpy_)) {
    XEvent event;
    XNextEvent(dpy_, &event);
    if (event.type == fixes_event_base_ + XFixesSelectionNotify) ++owner_changes_;
  }
  // The count is cumulative: it covers every change since watchClipboardOwner, not just those
  // since the last call.
  return owner_changes_;
}

} // namespace tdw::app::testing
