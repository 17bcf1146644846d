#pragma once

// An Xlib connection to a test server's display: draws known content on
// the root window, reads the screen back and counts the owners that the
// CLIPBOARD selection gets.

#include <QImage>
#include <string>

struct _XDisplay;

namespace tdw::app::testing {

class XScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  // Gradients, stripes and noise: every encoding has something to do.
  void drawPattern(int width, int height, unsigned seed);
  // The screen as 0xFFRRGGBB values, as QImage::pixel gives them.
  QImage grab();

  // Gives the root window a crosshair cursor.
  void defineCursor();

  // From now on, counts the changes of the CLIPBOARD selection's owner.
  void watchClipboardOwner();
  int clipboardOwnerChanges();

 private:
  _XDisplay* dpy_;
  int fixes_event_base_ = 0;
  int owner_changes_ = 0;
};

} // namespace tdw::app::testing
