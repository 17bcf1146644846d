/*
 * Turns a failed HTTP answer from the server into one German line for display. status_message
 * first tries redirect_message, which resolves the Location header against the request URL.
 * Otherwise body_text takes, in order, the JSON error's "message" or "detail", an HTML page's
 * title without a repeated status number, or the body itself, each passed through
 * util::plain_line; when that leaves nothing, http::status_text supplies the text.
 * unreadable_answer maps a JSON reader's message to a short German phrase by its prefix and
 * appends the position when the error carries one.
 */
#include "headscale/failure_text.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <optional>

#include "headscale/html_title.h"
#include "http/status_text.h"
#include "json/document.h"
#include "json/read.h"
#include "util.h"

namespace tdw::headscale {
namespace {

// "message" (or, as newer servers send it, "detail") of the API's JSON error
// object; none for any other body.
std::optional<std::string> message_member(std::string_view body) {
  // Members that are not strings are skipped, so a non-string "message" does not hide a string
  // "detail". The first string of each key wins, and "message" is preferred when both exist.
  auto found = json::read(body, [](json::Value v) -> std::optional<std::string> {
    if (v.kind() != json::Kind::Object) return std::nullopt;
    std::optional<std::string> message, detail;
    json::ObjectCursor c(v);
    while (c.next()) {
      if (c.value().kind() != json::Kind::String) continue;
      if (c.key() == "message" && !message) message = std::string(c.value().get_string());
      if (c.key() == "detail" && !detail) detail = std::string(c.value().get_string());
    }
    return message ? message : detail;
  });
  // A body that is not JSON gives a failed read and so no message, which lets body_text try HTML
  // or plain text next.
  if (found.ok()) return found.value();
  return std::nullopt;
}

// An error page's title often repeats the status ("502 Bad Gateway"); the
// message names it already.
std::string without_leading_status(std::string title, unsigned status) {
  const std::string number = std::to_string(status);
  if (!title.starts_with(number)) return title;
  std::size_t end = number.size();
  // The number must end the title or be followed by a space, ":" or "-", so "5020 errors" with
  // status 502 stays whole while "502 Bad Gateway" becomes "Bad Gateway".
  if (end < title.size() && title[end] != ' ' && title[end] != ':' && title[end] != '-') return title;
  while (end < title.size() && (title[end] == ' ' || title[end] == ':' || title[end] == '-')) ++end;
  // A title that is only the number, e.g. "502", leaves "", so status_message falls back to the
  // status's usual text.
  return title.substr(end);
}

// The text of the answer's body that names the failure; "" when it has none.
std::string body_text(const http::Response& response) {
  if (auto message = message_member(response.body)) return util::plain_line(*message);
  // Markup without a complete title gives "" rather than the raw page, so no markup reaches the
  // message.
  if (looks_like_markup(response.body)) {
    auto title = html_title(response.body);
    return title ? without_leading_status(util::plain_line(*title), response.status) : std::string();
  }
  return util::plain_line(response.body);
}

// A relative Location such as "/login" takes its scheme and host from the request URL. If either
// text fails to parse or resolution fails, the Location is returned unchanged.
std::string resolved_location(std::string_view location, std::string_view request_url) {
  auto base = boost::urls::parse_uri(request_url);
  auto reference = boost::urls::parse_uri_reference(location);
  if (!base || !reference) return std::string(location);
  boost::urls::url target;
  if (!boost::urls::resolve(*base, *reference, target)) return std::string(location);
  return std::string(target.buffer());
}

// What a JSON reader's message says, in German. The reader's messages are
// fixed texts; those about the content begin as listed here, every other one
// is about the syntax.
std::string reader_problem(std::string_view message) {
  // Takes the name up to the next backtick. Without a closing backtick, find gives npos and the
  // whole rest is kept.
  auto quoted_name = [&](std::string_view prefix) {
    std::string_view rest = message.substr(prefix.size());
    return std::string(rest.substr(0, rest.find('`')));
  };
  if (message.starts_with("missing field `")) return "Feld „" + quoted_name("missing field `") + "“ fehlt";
  if (message.starts_with("duplicate field `")) return "Feld „" + quoted_name("duplicate field `") + "“ doppelt";
  // Separates an over-long list ("expected at most …") from any other count mismatch.
  if (message.starts_with("invalid length ")) {
    return message.find("expected at most") != std::string_view::npos ? "zu viele Einträge"
                                                                         : "falsche Anzahl von Einträgen";
  }
  if (message.starts_with("invalid type: ")) return "Wert vom falschen Typ";
  if (message.starts_with("invalid value: ")) return "ungültiger Wert";
  if (message.starts_with("unknown variant ")) return "unbekannter Wert";
  if (message == "document too large") return "zu groß";
  // Any message not matched above, including an empty one, is reported as broken syntax.
  return "kein gültiges JSON";
}

} // namespace

std::string redirect_message(const http::Response& response, std::string_view request_url) {
  const std::string_view given = util::trim(response.location);
  // Only 3xx answers with a non-blank Location count as redirects; any other answer gives "", so
  // status_message goes on to the body.
  if (response.status < 300 || response.status > 399 || given.empty()) return {};
  const std::string location = util::plain_line(resolved_location(given, request_url));
  // If cleaning leaves nothing, no redirect message is made and the caller builds the status line
  // instead.
  if (location.empty()) return {};
  return "Der Server leitet weiter nach " + location + " – Server-URL prüfen";
}

std::string status_message(const http::Response& response, std::string_view request_url) {
  if (std::string redirect = redirect_message(response, request_url); !redirect.empty()) return redirect;
  std::string text = body_text(response);
  if (text.empty()) text = http::status_text(response.status);
  // For example, a 502 whose HTML page is titled "502 Bad Gateway" gives "502 – Bad Gateway".
  return std::to_string(response.status) + " – " + text;
}

std::string unreadable_answer(const json::Error& error) {
  std::string text = "Antwort unlesbar: " + reader_problem(error.message());
  // The line and column are added only when the reader's error has a position.
  if (error.positioned()) {
    text += " (Zeile " + std::to_string(error.line()) + ", Spalte " + std::to_string(error.column()) + ")";
  }
  return text;
}

} // namespace tdw::headscale
