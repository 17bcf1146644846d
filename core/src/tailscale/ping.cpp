/*
 * Reads tailscale ping output. The last line starting "pong from" sets the result: its text after
 * " via " is split at " in " into endpoint and latency. Without such a line the result keeps its
 * default fields, and only raw is filled.
 */
#include "tailscale/ping.h"

#include "tailscale/lines.h"
#include "util.h"

#include <charconv>
#include <cmath>

namespace tdw::tailscale {
namespace {

constexpr std::string_view kVia = " via ";
constexpr std::string_view kIn = " in ";

// A plain decimal number: digits with at most one decimal point.
std::optional<double> read_decimal(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  double value = 0;
  // The character check lets "1.2.3" through, but from_chars stops at the second dot, so the end
  // check rejects it.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Seconds as milliseconds, shifting the decimal point in the text so that
// "1.204" gives exactly 1204.
std::optional<double> seconds_as_ms(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  const auto dot = s.find('.');
  // "1.204" splits into "1" and "204" and becomes "1204". "0.5" is padded to "0500", giving 500.
  // "1.2345" becomes "1234.5", and "5." becomes "5000".
  std::string whole(s.substr(0, dot));
  std::string fraction = dot == std::string_view::npos ? std::string() : std::string(s.substr(dot + 1));
  if (fraction.find('.') != std::string::npos || (whole.empty() && fraction.empty())) return std::nullopt;
  fraction.resize(std::max<std::size_t>(fraction.size(), 3), '0');
  std::string shifted = whole + fraction.substr(0, 3);
  if (fraction.size() > 3) shifted += "." + fraction.substr(3);
  return read_decimal(shifted);
}

// "11ms" (any number of trailing "ms" are dropped) or, as the program prints
// latencies of a second and more, "1.204s" and "0s".
std::optional<double> read_latency(std::string_view text) {
  std::string_view t = util::trim(text);
  // Checked before "s" because "11ms" also ends in "s". A bare number with no unit is read as
  // milliseconds.
  if (t.ends_with("ms")) {
    while (t.ends_with("ms")) t.remove_suffix(2);
    return read_decimal(util::trim(t));
  }
  if (t.ends_with("s")) {
    t.remove_suffix(1);
    return seconds_as_ms(util::trim(t));
  }
  return read_decimal(t);
}

PingResult read_pong(std::string_view line) {
  std::string_view via;
  if (const auto at = line.find(kVia); at != std::string_view::npos) {
    via = line.substr(at + kVia.size());
    // Only the text up to a second " via ", if there is one, counts as the endpoint and latency.
    if (const auto next = via.find(kVia); next != std::string_view::npos) via = via.substr(0, next);
  }
  std::string_view endpoint = via;
  std::string_view latency;
  if (const auto at = via.find(kIn); at != std::string_view::npos) {
    endpoint = via.substr(0, at);
    latency = via.substr(at + kIn.size());
  }

  PingResult r;
  // ok is set even when the latency cannot be read; latency_ms is then empty.
  r.ok = true;
  // Sorted by the endpoint's prefix: "DERP(" gives derp, "peer-relay" gives peer-relay, and
  // anything else, including an empty endpoint, gives direct.
  r.path = endpoint.starts_with("DERP(") ? "derp" : endpoint.starts_with("peer-relay") ? "peer-relay" : "direct";
  r.endpoint = std::string(endpoint);
  r.latency_ms = read_latency(latency);
  return r;
}

} // namespace

PingResult parse_ping(std::string_view text) {
  PingResult result;
  for (std::string_view line : split_lines(text)) {
    const std::string_view t = util::trim(line);
    // Each pong line replaces the result, so the last one counts.
    if (t.starts_with("pong from")) result = read_pong(t);
  }
  // Set after the loop, because each read_pong result replaces the whole PingResult.
  result.raw = std::string(util::trim(text));
  return result;
}

} // namespace tdw::tailscale
