#pragma once

// The user's SSH agent, asked only whether it holds a key: ssh-copy-id
// installs the keys the agent lists before it looks at ~/.ssh, and many keys
// live only there (hardware keys, password managers).

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>

namespace tdw::launch {

// An agent answers a listing at once; one that takes longer is treated as
// having no key rather than keeping the user waiting.
inline constexpr std::chrono::milliseconds kAgentAnswerLimit{2000};

// Whether the agent listening at `socket_path` lists at least one key, asked
// with the agent protocol's identities request. No socket, a stale one, a
// refusal, an answer that is not the key list, or no answer within `limit`
// all count as no key. Waits without holding a thread; throws only for lack
// of memory.
boost::asio::awaitable<bool> agent_lists_key(std::string socket_path,
                                             std::chrono::milliseconds limit = kAgentAnswerLimit);

// agent_lists_key for the agent named by $SSH_AUTH_SOCK; false when it is
// unset or empty.
boost::asio::awaitable<bool> user_agent_lists_key(std::chrono::milliseconds limit = kAgentAnswerLimit);

} // namespace tdw::launch
