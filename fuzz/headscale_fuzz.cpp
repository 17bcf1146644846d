// The readers of a Headscale server's answers on any text, and the records
// the engine makes of what they read.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "headscale/answers.h"
#include "headscale/records.h"

// Runs one text through every reader of Headscale answers, and passes whatever a reader accepts on
// to the conversion that makes the engine's records of it: each node's forced tags are normalized,
// and users, pre-auth keys and API keys are moved into their converters. The keys' converters all
// get the same fixed time, so each input takes the same path on every run. Every result is
// dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdw::headscale;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr tdw::Time kNow = 1'700'000'000;
  (void)read_version_answer(text);
  if (auto nodes = read_nodes_answer(text))
    for (const Node& node : nodes.value()) (void)normalize_tags(node.forced_tags);
  if (auto users = read_users_answer(text))
    for (User& user : users.value()) (void)to_hs_user(std::move(user));
  if (auto user = read_user_answer(text)) (void)to_hs_user(std::move(user.value()));
  if (auto keys = read_preauth_keys_answer(text))
    for (PreAuthKey& key : keys.value()) (void)to_hs_preauth_key(std::move(key), kNow);
  if (auto key = read_preauth_key_answer(text)) (void)to_hs_preauth_key(std::move(key.value()), kNow);
  if (auto keys = read_api_keys_answer(text))
    for (ApiKey& key : keys.value()) (void)to_hs_api_key(std::move(key), kNow);
  (void)read_api_key_answer(text);
  (void)read_register_answer(text);
  (void)read_policy_answer(text);
  (void)read_ignored_answer(text);
  return 0;
}
