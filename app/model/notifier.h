#pragma once

// Where the model sends its notifications of devices going online or
// offline; the desktop's own sender is desktop/dbus_notifier.h.

#include <string>

namespace tdw::app {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a notification at once; a later one with the same id replaces it.
  // Failures are ignored.
  virtual void post(const std::string& id, const std::string& title, const std::string& body) = 0;
  // The desktop needs no permission for notifications: nothing to ask.
  virtual void requestAuthorization() {}
};

} // namespace tdw::app
