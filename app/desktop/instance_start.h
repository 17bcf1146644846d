#pragma once

// The first thing a start of the application does, before Qt or the core:
// find out whether it runs. It becomes the running instance of its
// configuration (and holds the instance lock until the process ends), or
// hands its URL ("open" without one) to the instance that runs, waits for
// the answer and ends. However many starts happen at once, only one runs,
// and only that one starts a core. An instance that takes no messages,
// does not answer or does not carry the message out is reported on
// standard error with a German line, and the start ends with a status of
// its own (instance/start_status.h); no second application starts in its
// place, and none runs without the lock.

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
  // The lock the process holds as the running instance.
  std::optional<instance::InstanceLock> lock;
};

// `url`: the tidewell: URL the program was started with. `startedByTdw`:
// tdw started the program; without a URL it has nothing to hand over (tdw
// hands its URL over once the instance listens).
InstanceStart claimInstance(const std::optional<QString>& url, bool startedByTdw);

// Starts listening for the messages of other starts. A socket that cannot
// be made is reported on standard error, and the lock file says so to
// other starts, which then report that this instance takes no messages. A
// lock file that cannot say where it listens (a full disk) is reported
// too; the socket listens all the same.
void listenForOtherStarts(SingleInstance& instance, const InstanceStart& start);

// tdw reads the application's standard error while its start may fail; once
// it runs, its messages go where they go for any program tdw starts, to
// /dev/null, so that a long session fills no file of tdw's.
void stopReportingToTdw();

} // namespace tdw::app
