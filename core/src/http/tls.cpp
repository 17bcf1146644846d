#include "http/tls.h"

#include "error.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace tdw::http {
namespace {

[[noreturn]] void tls_setup_failed(const char* what) {
  throw CoreError::from_http_error(HttpFailure::Other, std::string("TLS-Einrichtung fehlgeschlagen: ") + what);
}

void add_pem_certificates(SSL_CTX* ctx, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) tls_setup_failed("BIO");
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
    ++added;
  }
  ERR_clear_error(); // the loop ends on a "no start line" error
  if (added == 0) tls_setup_failed("keine Zertifikate im PEM-Text");
}

} // namespace

boost::asio::ssl::context make_client_tls_context(const std::string& extra_ca_pem) {
  namespace ssl = boost::asio::ssl;
  ssl::context ctx(ssl::context::tls_client);
  boost::system::error_code ec;
  ctx.set_default_verify_paths(ec);
  if (ec) tls_setup_failed("Systemzertifikate nicht lesbar");
  if (!extra_ca_pem.empty()) add_pem_certificates(ctx.native_handle(), extra_ca_pem);
  SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
  ctx.set_verify_mode(ssl::verify_peer);
  return ctx;
}

void expect_peer(SSL* ssl, const Target& target) {
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (target.host_is_ip) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) != 1) tls_setup_failed("IP-Adresse");
  } else {
    if (SSL_set_tlsext_host_name(ssl, target.host.c_str()) != 1) tls_setup_failed("SNI");
    if (X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), target.host.size()) != 1) tls_setup_failed("Host-Name");
  }
}

std::string describe_handshake_failure(SSL* ssl, const boost::system::error_code& ec) {
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) return std::string("TLS: ") + X509_verify_cert_error_string(verify);
  return "TLS: " + ec.message();
}

} // namespace tdw::http
