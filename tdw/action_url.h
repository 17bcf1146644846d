#pragma once

// The tidewell: URL of a device action, as the application reads it:
// "tidewell://ssh/NAME" (vnc, rdp, web, sftp alike), the name
// percent-encoded. A name with a "/" (a device key such as "kunden/6")
// cannot be a path segment of its own and goes into the "device"
// parameter instead: "tidewell://ssh?device=kunden%2F6".

#include <string>
#include <string_view>

namespace tdw::helper {

std::string actionUrl(std::string_view action, std::string_view device);

} // namespace tdw::helper
