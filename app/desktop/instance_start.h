#pragma once

// The first thing a start of the application does, before Qt or the core:
// find out whether it runs. It becomes the running instance (and holds the
// instance lock until the process ends), or hands its URL ("open" without
// one) to the instance that runs, waits for the answer and ends. However
// many starts happen at once, only one runs, and only that one starts a
// core. An instance that takes no messages or does not answer is reported
// on standard error with a German line, and the start ends with a status
// other than 0; no second application starts in its place.

#include <QString>
#include <optional>

#include "instance/lock.h"

namespace tdw::app {

class SingleInstance;

struct InstanceStart {
  // Whether this process goes on as the application.
  bool runs = false;
  // Its exit status when it does not.
  int exitStatus = 0;
  // The lock the process holds as the running instance; none when it runs
  // without one (no private folder for it, or its file cannot be made).
  std::optional<instance::InstanceLock> lock;
};

// `url`: the tidewell: URL the program was started with. `noAction`: the
// start has nothing to hand over (tdw starts the application so, and hands
// its URL over once the instance listens).
InstanceStart claimInstance(const std::optional<QString>& url, bool noAction);

// Starts listening for the messages of other starts when the process holds
// the lock. A socket that cannot be made is reported on standard error:
// other starts then find the instance silent, and start nothing.
void listenForOtherStarts(SingleInstance& instance, const InstanceStart& start);

} // namespace tdw::app
