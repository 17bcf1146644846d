/*
 * Builds a credential's keychain account name by visiting the scope variant and joining a prefix,
 * the scope's fields and the kind's stored text with "|".
 */
#include "keychain/account.h"

namespace tdw::keychain {
namespace {

// Merges the lambdas below into one visitor with every call operator, so std::visit picks the one
// matching the scope's type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

std::string account_for(const CredentialScope& scope, ConnectKind kind) {
  const std::string k = stored_text(kind);
  return std::visit(
      Overloaded{
          [&](const scope::Device& s) { return "dev|" + s.device_key + "|" + k; },
          [&](const scope::Tag& s) { return "tag|" + s.server_id + "|" + s.tag + "|" + k; },
          [&](const scope::User& s) { return "user|" + s.server_id + "|" + s.user + "|" + k; },
          [&](const scope::Server& s) { return "srv|" + s.server_id + "|" + k; },
      },
      scope);
}

} // namespace tdw::keychain
