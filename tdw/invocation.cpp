#include "invocation.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "askpass/protocol.h"

namespace tdw::helper {
namespace {

std::string_view env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string_view(value) : std::string_view();
}

bool env_present(std::string_view name) { return std::getenv(std::string(name).c_str()) != nullptr; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

} // namespace

std::optional<AskpassCall> askpass_call(int argc, const char* const* argv) {
  if (argc != 2 || argv[1] == nullptr || argv[1][0] == '-') return std::nullopt;
  if (!env_present(askpass::kSocketEnv) && !env_present(askpass::kTokenEnv)) return std::nullopt;
  return AskpassCall{argv[1], env(askpass::kSocketEnv), env(askpass::kTokenEnv), env("SSH_ASKPASS_PROMPT")};
}

std::optional<std::string_view> broken_variable(const AskpassCall& call) {
  if (call.socket.empty()) return askpass::kSocketEnv;
  const bool one_word = std::all_of(call.token.begin(), call.token.end(), [](char c) { return c > ' ' && c < 127; });
  if (call.token.empty() || !one_word) return askpass::kTokenEnv;
  return std::nullopt;
}

Question question_of(const AskpassCall& call) {
  if (!call.prompt_hint.empty()) return Question::Other;
  for (std::string_view host_key : {"(yes/no", "Please type 'yes'"}) {
    if (contains_ignoring_case(call.prompt, host_key)) return Question::HostKey;
  }
  for (std::string_view other : {"passphrase", "Enter PIN"}) {
    if (contains_ignoring_case(call.prompt, other)) return Question::Other;
  }
  return Question::Password;
}

bool asks_for_the_password(std::string_view prompt) {
  // The question is the last line: a server's notices come before it.
  if (const std::size_t last = prompt.rfind('\n'); last != std::string_view::npos) prompt.remove_prefix(last + 1);
  // A server's question comes as "(user@host) " and the server's text.
  if (prompt.starts_with('(')) {
    const std::size_t close = prompt.find(") ");
    if (close != std::string_view::npos) prompt.remove_prefix(close + 2);
  }
  while (!prompt.empty() && prompt.back() == ' ') prompt.remove_suffix(1);
  std::string text(prompt);
  std::transform(text.begin(), text.end(), text.begin(), lower);
  return text == "password:" || text == "passwort:" || text.ends_with("'s password:");
}

} // namespace tdw::helper
