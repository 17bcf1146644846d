#pragma once

// The second line and the tooltip of the device rows in the tray window
// and in the quick-connect panel: address, other name and status, joined
// with " · ", leaving out what is absent or empty.

#include <QString>

#include "tidewell/enums.h"
#include "tidewell/snapshot.h"

namespace tdw::app {

namespace bn = tdw::bindings;

// An offline device's status: "Offline" when it was never seen, else
// "Zuletzt " and how long ago.
QString lastSeenText(const bn::Device& device);

// The tray row's subtitle: IPv4, the given name when it differs from the
// name, and the group (else the owner) of an online device or the last-seen
// text of an offline one.
QString menuRowSubtitle(const bn::Device& device);
// The quick-connect row's subtitle: as the tray row's, but an online device
// always shows its owner.
QString quickRowSubtitle(const bn::Device& device);

// What a click on a tray row does: "Klick: SSH verbinden" for an online
// device (its own default action, else `default_action`), the last-seen
// text for an offline one.
QString menuRowToolTip(const bn::Device& device, bn::ConnectKind default_action);

} // namespace tdw::app
