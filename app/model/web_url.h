#pragma once

// Which web addresses the application opens: only http:// and https://
// (letter case aside) with a host. A stored web link or a given URL with
// any other scheme (file:, javascript:, a custom handler, none at all) or
// without a host is refused before it reaches the desktop's URL handler.
// A stored link may still hold placeholders such as {host}.

#include <optional>
#include <string>
#include <string_view>

#include "tidewell/records.h"

namespace tdw::app {

bool isWebUrl(std::string_view url);

// The stored address that a web connect would open in place of the
// device's own: a non-empty options URL, else the first web link; none
// when the core builds the address itself.
std::optional<std::string> webLinkToOpen(const bindings::Device& device,
                                         const std::optional<bindings::ConnectOptions>& options);

// "Nur http- und https-Adressen werden geöffnet: {url}"
std::string refusedWebUrlMessage(std::string_view url);

} // namespace tdw::app
