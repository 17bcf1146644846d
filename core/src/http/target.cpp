/*
 * Splits an absolute http or https URL into the parts the client needs to connect, write the
 * request line and Host header, and pool connections, and throws CoreError for any URL it cannot
 * use.
 */
#include "http/target.h"

#include "error.h"

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace tdw::http {
namespace {

[[noreturn]] void unusable(const std::string& url, const char* why) {
  throw CoreError::from_http_error(HttpFailure::Other, std::string("ungültige URL (") + why + "): " + url);
}

} // namespace

Target parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) unusable(url, "nicht lesbar");
  const boost::urls::url_view& u = *parsed;

  Target t;
  if (u.scheme_id() == boost::urls::scheme::https) {
    t.tls = true;
  } else if (u.scheme_id() != boost::urls::scheme::http) {
    unusable(url, "nur http und https");
  }

  t.host = u.host_address();
  if (t.host.empty()) unusable(url, "kein Host");
  boost::system::error_code ec;
  // Only the error code matters here: it tells whether host is an address literal, which decides
  // SNI and the kind of certificate check.
  boost::asio::ip::make_address(t.host, ec);
  t.host_is_ip = !ec;

  const char* default_port = t.tls ? "443" : "80";
  t.port = default_port;
  if (u.has_port() && !u.port().empty()) {
    if (u.port_number() == 0) unusable(url, "ungültiger Port");
    t.port = std::to_string(u.port_number());
  }

  t.host_header = std::string(u.encoded_host());
  if (t.port != default_port) t.host_header += ":" + t.port;

  // Any fragment is left out of the request target.
  t.path = std::string(u.encoded_path());
  if (t.path.empty()) t.path = "/";
  if (u.has_query()) {
    t.path += '?';
    t.path += u.encoded_query();
  }

  t.pool_key = std::string(t.tls ? "https://" : "http://") + t.host_header + "|" + t.port;
  return t;
}

} // namespace tdw::http
