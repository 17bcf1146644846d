/*
 * Chooses the text, colour and tooltip of a device's status cell. This computer comes first,
 * whether online or not; other devices show "Online" or the time since they were last seen. The
 * exact time appears as the tooltip only when a last-seen time is known.
 */
#include "main_window/status_cell.h"

#include "kit/style.h"
#include "model/colors.h"
#include "model/fmt.h"

namespace tdw::app {

StatusCellLook statusCellLook(const bn::Device& device, const QPalette& palette) {
  StatusCellLook look;
  if (device.is_self) {
    look.text = QStringLiteral("Dieser Computer");
    // For this computer the colour alone shows whether it is online.
    look.color = device.online ? colors::online(palette) : style::secondary(palette);
  } else if (device.online) {
    look.text = QStringLiteral("Online");
    look.color = colors::online(palette);
  } else {
    look.text = fmt::ago(device.last_seen);
    look.color = style::secondary(palette);
  }
  if (device.last_seen) look.toolTip = fmt::dateTime(*device.last_seen);
  return look;
}

} // namespace tdw::app
