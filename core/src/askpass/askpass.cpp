#include "askpass/askpass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <mutex>

#include "askpass/protocol.h"
#include "askpass/serve.h"
#include "askpass/stale_sockets.h"
#include "os/private_dir.h"
#include "runtime.h"
#include "util.h"

namespace tdw::askpass {

struct Askpass::Shared {
  explicit Shared(Clock clock) : tokens(std::move(clock)) {}

  mutable std::mutex path_mutex;
  std::optional<std::filesystem::path> path;
  TokenTable tokens;
};

Askpass::Askpass(Clock clock) : shared_(std::make_shared<Shared>(std::move(clock))) {}

std::error_code Askpass::start(const std::filesystem::path& config_dir) {
  namespace local = boost::asio::local;
  const std::filesystem::path run_dir = config_dir / "run";
  if (auto ec = os::ensure_private_dir(run_dir)) return ec;
  remove_stale_sockets(run_dir);

  const std::filesystem::path path = run_dir / ("askpass-" + std::to_string(::getpid()) + ".sock");
  ::unlink(path.c_str());

  try {
    auto acceptor = std::make_shared<local::stream_protocol::acceptor>(rt());
    local::stream_protocol::endpoint endpoint(path.native()); // throws when the path is too long
    acceptor->open(endpoint.protocol());
    acceptor->bind(endpoint);
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
      std::error_code ec(errno, std::system_category());
      acceptor->close();
      return ec;
    }
    acceptor->listen();
    {
      std::lock_guard lock(shared_->path_mutex);
      shared_->path = path;
    }
    boost::asio::co_spawn(rt(), accept_loop(std::move(acceptor), *this), boost::asio::detached);
  } catch (const boost::system::system_error& e) {
    return e.code();
  }
  return {};
}

std::optional<std::filesystem::path> Askpass::socket_path() const {
  std::lock_guard lock(shared_->path_mutex);
  return shared_->path;
}

std::string Askpass::register_password(std::string password) {
  return shared_->tokens.add(std::move(password));
}

std::optional<std::string> Askpass::take(std::string_view token) { return shared_->tokens.take(token); }

std::size_t Askpass::pending_for_test() const { return shared_->tokens.entry_count_for_test(); }

std::string answer_request(std::string_view line, Askpass& broker) {
  std::string_view request = util::trim(line);
  if (request.starts_with(kRequestVerb)) {
    if (auto password = broker.take(util::trim(request.substr(kRequestVerb.size())))) {
      return std::string(kGrantedPrefix) + *password + "\n";
    }
  }
  return std::string(kRefusedAnswer);
}

} // namespace tdw::askpass
