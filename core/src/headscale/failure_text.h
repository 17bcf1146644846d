#pragma once

// The texts that a failed answer of a Headscale server becomes. Whatever the
// server sent is shown as one plain line (util::plain_line): never markup, no
// control characters, at most util::kPlainLineLimit characters.

#include <string>
#include <string_view>

#include "http/client.h"
#include "json/error.h"

namespace tdw::headscale {

// The message of an answer whose status is neither 2xx nor 401:
// - a redirect with a "Location": "Der Server leitet weiter nach {} – Server-URL
//   prüfen", the target resolved against `request_url`;
// - otherwise "{status} – {text}": the API's JSON error ("message", else
//   "detail"); for an HTML page its title; for other text the text itself; and
//   where that leaves nothing, the status's usual meaning in German
//   ("Fehlerhaftes Gateway", http/status_text.h).
std::string status_message(const http::Response& response, std::string_view request_url);

// The redirect message above, or "" when the answer is no redirect with a
// "Location".
std::string redirect_message(const http::Response& response, std::string_view request_url);

// "Antwort unlesbar: {what} (Zeile {}, Spalte {})" in German, for an answer
// the JSON reader could not read: "kein gültiges JSON" for broken syntax, or
// what about the content did not fit.
std::string unreadable_answer(const json::Error& error);

} // namespace tdw::headscale
