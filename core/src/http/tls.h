#pragma once

#include "http/target.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/ssl.h>

#include <string>

namespace tdw::http {

// A client context that trusts the system's store (plus `extra_ca_pem`, which
// only tests set), verifies the peer and speaks TLS 1.2 or later.
boost::asio::ssl::context make_client_tls_context(const std::string& extra_ca_pem);

// Sets SNI (for names) and the expected peer identity on one connection:
// the host name, or the IP address for an address literal.
void expect_peer(SSL* ssl, const Target& target);

// Text for a failed handshake; names the certificate problem when there was one.
std::string describe_handshake_failure(SSL* ssl, const boost::system::error_code& ec);

} // namespace tdw::http
