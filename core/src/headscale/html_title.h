#pragma once

// The title of an HTML page that a proxy or a web server sends in place of
// the API's answer (an error page, a login page).

#include <optional>
#include <string>
#include <string_view>

namespace tdw::headscale {

// Whether the text looks like markup rather than plain text or JSON: after an
// optional byte-order mark and white space it begins with "<".
bool looks_like_markup(std::string_view text);

// The text between the first <title …> and the following </title> (tag names
// in any letter case), with character references (&amp;, &#39;, &#x2013; …)
// decoded; none when the page has no complete title element. The text is
// returned as found otherwise: the caller cleans it for display.
std::optional<std::string> html_title(std::string_view page);

} // namespace tdw::headscale
