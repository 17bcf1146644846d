// DES single-block encryption is only offered by OpenSSL 3's low-level
// interface (the EVP form needs the legacy provider); VNC authentication
// requires it, so the deprecation warnings are silenced for this file.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "vnc/auth_crypto.h"

#include <openssl/bn.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "vnc/error.h"

namespace tdw::vnc {
namespace {

// Mirrors the bit order of one byte, moving bit i to bit 7-i: 0x01 becomes 0x80 and 0x06
// (00000110) becomes 0x60 (01100000).
std::uint8_t reverse_bits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

// These deleters let unique_ptr release the OpenSSL objects on every path, including the throws
// from crypto_failure. BN_clear_free also wipes the digits before freeing, which matters for the
// private key and the shared secret.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Every OpenSSL failure in this file ends here as a VncError of kind Other whose text names the
// failing call.
[[noreturn]] void crypto_failure(const char* what) { throw VncError::other(std::string("Kryptofehler: ") + what); }

// Reads the bytes as an unsigned big-endian number.
Bn bn_from(std::span<const std::uint8_t> bytes) {
  Bn bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!bn) crypto_failure("BN_bin2bn");
  return bn;
}

// Big-endian, left-padded with zeros to len bytes; longer values keep their length.
std::vector<std::uint8_t> bn_bytes(const BIGNUM* bn, std::size_t len) {
  // A zero value has no bytes; counting it as one keeps the result at least one byte long even for
  // len 0. For example, 0x0102 with len 4 gives 00 00 01 02, and with len 1 gives 01 02.
  std::size_t n = static_cast<std::size_t>(BN_num_bytes(bn));
  if (n == 0) n = 1;
  std::vector<std::uint8_t> out(std::max(n, len), 0);
  // The offset uses the real byte count, not the adjusted n, so a zero value writes nothing and
  // leaves all-zero bytes.
  BN_bn2bin(bn, out.data() + (out.size() - static_cast<std::size_t>(BN_num_bytes(bn))));
  return out;
}

// Returns base^exp mod mod as a newly allocated number, or throws.
Bn mod_exp(const BIGNUM* base, const BIGNUM* exp, const BIGNUM* mod, BN_CTX* ctx) {
  Bn r(BN_new());
  if (!r) crypto_failure("BN_new");
  // The private exponent is secret: use the constant-time form where the
  // modulus allows Montgomery arithmetic (odd moduli).
  int ok = BN_is_odd(mod) ? BN_mod_exp_mont_consttime(r.get(), base, exp, mod, ctx, nullptr)
                          : BN_mod_exp(r.get(), base, exp, mod, ctx);
  if (!ok) crypto_failure("BN_mod_exp");
  return r;
}

// Copies at most 63 text bytes and then a zero terminator, so the terminator always lands inside a
// 64-byte field. Bytes after it keep their earlier content: "alice" fills bytes 0–4, byte 5
// becomes 0, and bytes 6–63 stay as they were.
void copy_field(std::span<std::uint8_t> block, std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), 63);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), n, block.begin());
  block[n] = 0;
}

} // namespace

// Only the first 8 password bytes count; a shorter password leaves the rest of the key zero. Each
// 8-byte half of the challenge is encrypted on its own under the same schedule, so out[0..7] comes
// from challenge[0..7] and out[8..15] from challenge[8..15].
std::array<std::uint8_t, 16> vnc_auth_response(std::string_view password,
                                               std::span<const std::uint8_t, 16> challenge) {
  DES_cblock key{};
  for (std::size_t i = 0; i < 8 && i < password.size(); ++i)
    key[i] = reverse_bits(static_cast<std::uint8_t>(password[i]));
  DES_key_schedule schedule;
  // The unchecked form takes any key bytes as they are, with no parity or weak-key check.
  DES_set_key_unchecked(&key, &schedule);
  std::array<std::uint8_t, 16> out{};
  for (std::size_t block = 0; block < 2; ++block) {
    DES_cblock in;
    DES_cblock enc;
    std::copy_n(challenge.begin() + static_cast<std::ptrdiff_t>(block * 8), 8, in);
    DES_ecb_encrypt(&in, &enc, &schedule, DES_ENCRYPT);
    std::copy_n(enc, 8, out.begin() + static_cast<std::ptrdiff_t>(block * 8));
  }
  // Wipes the password-derived key and schedule so they do not remain on the stack.
  OPENSSL_cleanse(&schedule, sizeof schedule);
  OPENSSL_cleanse(key, sizeof key);
  return out;
}

ArdReply ard_reply(const ArdServerParams& params, std::string_view username, std::string_view password,
                   const RandomSource& random) {
  // L, the prime's byte length, sets the private key's length and the padded widths of the shared
  // secret and the public key.
  const std::size_t len = params.prime.size();
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  if (!ctx) crypto_failure("BN_CTX_new");

  Bn prime = bn_from(params.prime);
  // A zero modulus is rejected as a protocol error before any random bytes are drawn.
  if (BN_is_zero(prime.get())) throw VncError::protocol("ARD: Primzahl ist null");
  Bn generator(BN_new());
  if (!generator || !BN_set_word(generator.get(), params.generator)) crypto_failure("BN_set_word");
  Bn server_key = bn_from(params.server_key);

  // The private key is L random bytes. A short answer from the random source counts as no
  // randomness, and the bytes are wiped once the BIGNUM holds them.
  std::vector<std::uint8_t> secret_bytes = random(len);
  if (secret_bytes.size() != len) throw VncError::other("Keine Zufallszahlen verfügbar");
  Bn private_key = bn_from(secret_bytes);
  OPENSSL_cleanse(secret_bytes.data(), secret_bytes.size());

  // The public key g^x mod p goes to the server; the shared secret is server_key^x mod p.
  Bn public_key = mod_exp(generator.get(), private_key.get(), prime.get(), ctx.get());
  Bn shared = mod_exp(server_key.get(), private_key.get(), prime.get(), ctx.get());

  // The secret is hashed at the prime's full width with leading zeros kept: with a 128-byte prime,
  // a secret whose top byte is zero still hashes 128 bytes. The 16-byte MD5 digest fills the
  // AES-128 key exactly.
  std::vector<std::uint8_t> shared_bytes = bn_bytes(shared.get(), len);
  std::array<std::uint8_t, 16> aes_key{};
  unsigned int digest_len = 0;
  if (!EVP_Digest(shared_bytes.data(), shared_bytes.size(), aes_key.data(), &digest_len, EVP_md5(), nullptr))
    crypto_failure("MD5");
  OPENSSL_cleanse(shared_bytes.data(), shared_bytes.size());

  ArdReply reply;
  // The block starts as 128 random bytes; copy_field then overwrites only each field's text and
  // terminator.
  std::vector<std::uint8_t> filler = random(128);
  if (filler.size() != 128) throw VncError::other("Keine Zufallszahlen verfügbar");
  std::array<std::uint8_t, 128> block{};
  std::copy_n(filler.begin(), 128, block.begin());
  copy_field(std::span(block).first(64), username);
  copy_field(std::span(block).subspan(64), password);

  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> cipher(EVP_CIPHER_CTX_new());
  int out_len = 0;
  // Padding is off because 128 bytes is eight whole AES blocks, so EncryptUpdate alone writes all
  // of reply.credentials and no final call is needed. Any other output count is treated as a
  // failure.
  if (!cipher || !EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_ecb(), nullptr, aes_key.data(), nullptr) ||
      !EVP_CIPHER_CTX_set_padding(cipher.get(), 0) ||
      !EVP_EncryptUpdate(cipher.get(), reply.credentials.data(), &out_len, block.data(),
                         static_cast<int>(block.size())) ||
      out_len != 128)
    crypto_failure("AES");
  OPENSSL_cleanse(block.data(), block.size());
  OPENSSL_cleanse(aes_key.data(), aes_key.size());

  // The public key is sent big-endian, left-padded to L bytes.
  reply.public_key = bn_bytes(public_key.get(), len);
  return reply;
}

} // namespace tdw::vnc
