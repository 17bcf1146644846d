#pragma once

// Opening the graphical session. When Qt's platform cannot connect to the
// display (a stale DISPLAY after an ssh -X session, say), Qt ends the
// process through a fatal message and abort(), after lines in English.
// While a DisplayOpening lives, Qt's messages are held back; a fatal one
// ends the process with what Qt said, then a German line with the cause:
// the session that could not be opened (exit status 69), or another cause,
// such as a platform plugin that is not installed, by name (exit status
// 70; instance/start_status.h). Once the session is open, the held
// messages go their usual way.

namespace tdw::app {

class DisplayOpening {
 public:
  DisplayOpening();
  // The session is open: messages go their usual way again, the held ones
  // first.
  ~DisplayOpening();
  DisplayOpening(const DisplayOpening&) = delete;
  DisplayOpening& operator=(const DisplayOpening&) = delete;
};

} // namespace tdw::app
