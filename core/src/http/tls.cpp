/*
 * Builds the TLS client context shared by a client, sets up the peer check on each connection, and
 * turns handshake failures into German text. make_client_tls_context runs when a client first
 * needs TLS, expect_peer runs on each new TLS stream before its handshake, and
 * describe_handshake_failure runs after a failed one. Setup errors are thrown as CoreError with
 * HttpFailure::Other.
 */
#include "http/tls.h"

#include "error.h"
#include "error_text.h"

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
  // A memory BIO over the PEM text, released by BIO_free whether the function returns or throws.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) tls_setup_failed("BIO");
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int added = 0;
  // Reads one certificate after another until none is left; the result of each add is not checked,
  // so a certificate already in the store still counts as added.
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
    ++added;
  }
  ERR_clear_error(); // the loop ends on a "no start line" error
  // Text without a single readable certificate fails the whole setup.
  if (added == 0) tls_setup_failed("keine Zertifikate im PEM-Text");
}

// Why the peer's certificate was not accepted: the usual reasons in words,
// every other one by the number of OpenSSL's verification result.
std::string certificate_problem(long verify) {
  switch (verify) {
  case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return "Zertifikat ist selbst signiert";
  case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    return "Zertifikatskette endet bei einem unbekannten, selbst signierten Zertifikat";
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
  case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return "Aussteller des Zertifikats unbekannt";
  case X509_V_ERR_CERT_HAS_EXPIRED: return "Zertifikat abgelaufen";
  case X509_V_ERR_CERT_NOT_YET_VALID: return "Zertifikat noch nicht gültig";
  case X509_V_ERR_HOSTNAME_MISMATCH: return "Zertifikat passt nicht zum Hostnamen";
  case X509_V_ERR_IP_ADDRESS_MISMATCH: return "Zertifikat passt nicht zur IP-Adresse";
  case X509_V_ERR_CERT_REVOKED: return "Zertifikat widerrufen";
  case X509_V_ERR_CERT_SIGNATURE_FAILURE: return "Signatur des Zertifikats ungültig";
  case X509_V_ERR_INVALID_PURPOSE:
  case X509_V_ERR_CERT_UNTRUSTED:
  case X509_V_ERR_CERT_REJECTED: return "Zertifikat nicht für diesen Zweck vertrauenswürdig";
  case X509_V_ERR_EE_KEY_TOO_SMALL:
  case X509_V_ERR_CA_KEY_TOO_SMALL:
  case X509_V_ERR_CA_MD_TOO_WEAK: return "Zertifikat zu schwach gesichert";
  default: return "Zertifikat nicht vertrauenswürdig (Prüfergebnis " + std::to_string(verify) + ")";
  }
}

} // namespace

boost::asio::ssl::context make_client_tls_context(const std::string& extra_ca_pem) {
  namespace ssl = boost::asio::ssl;
  ssl::context ctx(ssl::context::tls_client);
  boost::system::error_code ec;
  // Loads the platform's default CA locations; if that fails, the context is not built.
  ctx.set_default_verify_paths(ec);
  if (ec) tls_setup_failed("Systemzertifikate nicht lesbar");
  if (!extra_ca_pem.empty()) add_pem_certificates(ctx.native_handle(), extra_ca_pem);
  // Connections below TLS 1.2 are refused.
  SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
  ctx.set_verify_mode(ssl::verify_peer);
  return ctx;
}

void expect_peer(SSL* ssl, const Target& target) {
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // A wildcard must cover a whole label, so a pattern such as "w*.example.org" matches nothing.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address literal gets an IP check and no SNI, since SNI carries only host names; a name gets
  // both SNI and the name check.
  if (target.host_is_ip) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) != 1) tls_setup_failed("IP-Adresse");
  } else {
    if (SSL_set_tlsext_host_name(ssl, target.host.c_str()) != 1) tls_setup_failed("SNI");
    if (X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), target.host.size()) != 1) tls_setup_failed("Host-Name");
  }
}

std::string describe_handshake_failure(SSL* ssl, const boost::system::error_code& ec) {
  // A verify result other than OK means the certificate was rejected, which is named in words;
  // otherwise the text of the error code is used.
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) return "TLS: " + certificate_problem(verify);
  return "TLS: " + error_text(ec);
}

} // namespace tdw::http
