#include "askpass/askpass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <functional>
#include <mutex>
#include <system_error>

#include "askpass/protocol.h"
#include "askpass/serve.h"
#include "askpass/socket_place.h"
#include "askpass/stale_sockets.h"
#include "error.h"
#include "os/private_dir.h"
#include "runtime.h"
#include "util.h"

namespace tdw::askpass {
namespace {

namespace asio = boost::asio;
using Acceptor = asio::local::stream_protocol::acceptor;
using Take = std::function<std::optional<std::string>(std::string_view token)>;

// Why the broker has no socket.
constexpr std::string_view kNoFolder = "Passwortvermittlung ohne Socket (kein privater Ordner mit kurzem Pfad)";
constexpr std::string_view kFolderUnusable = "Passwortvermittlung ohne Socket-Ordner: ";
constexpr std::string_view kSocketNotOpened = "Passwortvermittlung ohne Socket: ";
constexpr std::string_view kNotRunning = "Passwortvermittlung läuft nicht";

// The German text of a failed call, "Keine Berechtigung (Code 13)".
std::string system_text(const std::error_code& ec) { return CoreError::from_io_error(ec).detail(); }

std::string answer_with(std::string_view line, const Take& take) {
  std::string_view request = util::trim(line);
  if (request.starts_with(kRequestVerb)) {
    if (auto password = take(util::trim(request.substr(kRequestVerb.size())))) {
      return std::string(kGrantedPrefix) + *password + "\n";
    }
  }
  return std::string(kRefusedAnswer);
}

} // namespace

// The bound socket while it is served. Ending it closes the listener on its
// strand, where the accept loop waits on it, and removes the socket file if
// it is still the one bound here: a broker started since with the same path
// (the same process, the same folder) keeps its own.
struct Askpass::Listening {
  Listening(std::shared_ptr<Acceptor> listener, std::filesystem::path socket, const struct stat& bound)
      : acceptor(std::move(listener)), path(std::move(socket)), device(bound.st_dev), inode(bound.st_ino) {}
  ~Listening() {
    asio::post(acceptor->get_executor(), [acceptor = acceptor] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    });
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode) ::unlink(path.c_str());
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

  const std::shared_ptr<Acceptor> acceptor;
  const std::filesystem::path path;
  const dev_t device;
  const ino_t inode;
};

struct Askpass::Shared {
  explicit Shared(Clock clock) : tokens(std::move(clock)) {}

  mutable std::mutex path_mutex;
  std::optional<std::filesystem::path> path;
  std::unique_ptr<Listening> listening; // under path_mutex
  std::optional<std::string> failure; // under path_mutex: why the last start failed
  std::optional<std::filesystem::path> config_dir; // under path_mutex: of the last start
  std::mutex rebind_mutex;                         // one serving_path() at a time
  TokenTable tokens;
};

Askpass::Askpass(Clock clock) : shared_(std::make_shared<Shared>(std::move(clock))) {}

Askpass::~Askpass() { stop(); }

std::optional<std::string> Askpass::start(const std::filesystem::path& config_dir) {
  std::optional<std::string> failure = listen(config_dir);
  std::lock_guard lock(shared_->path_mutex);
  shared_->failure = failure;
  shared_->config_dir = config_dir;
  return failure;
}

std::optional<std::filesystem::path> Askpass::serving_path() {
  std::lock_guard rebinding(shared_->rebind_mutex);
  std::filesystem::path bound;
  std::filesystem::path config_dir;
  {
    std::lock_guard lock(shared_->path_mutex);
    if (!shared_->listening || !shared_->config_dir) return shared_->path;
    bound = shared_->listening->path;
    config_dir = *shared_->config_dir;
  }
  struct stat there {};
  if (::lstat(bound.c_str(), &there) == 0 || errno != ENOENT) return bound;
  // Its file was removed (a reset of the settings deletes the configuration
  // folder): a socket nobody can reach any more. Bound anew, at the same
  // place, with the same tokens.
  stop();
  start(config_dir);
  return socket_path();
}

std::optional<std::string> Askpass::listen(const std::filesystem::path& config_dir) {
  namespace local = asio::local;
  const auto place = socket_place(config_dir);
  if (!place) return std::string(kNoFolder);
  if (auto ec = os::ensure_private_dir(place->folder)) return std::string(kFolderUnusable) + system_text(ec);
  remove_stale_sockets(place->folder);

  const std::filesystem::path& path = place->socket;
  ::unlink(path.c_str());

  try {
    // The accept loop and the listener's end run on one strand.
    const auto strand = asio::make_strand(rt());
    auto acceptor = std::make_shared<Acceptor>(strand);
    local::stream_protocol::endpoint endpoint(path.native());
    acceptor->open(endpoint.protocol());
    acceptor->bind(endpoint);
    struct stat bound {};
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::lstat(path.c_str(), &bound) != 0) {
      std::error_code ec(errno, std::system_category());
      acceptor->close();
      ::unlink(path.c_str());
      return std::string(kSocketNotOpened) + system_text(ec);
    }
    acceptor->listen();
    {
      std::lock_guard lock(shared_->path_mutex);
      shared_->path = path;
      shared_->listening = std::make_unique<Listening>(acceptor, path, bound);
    }
    // The loop holds the token table, not the broker: the broker's end ends it.
    Answer answer = [shared = shared_](std::string_view line) {
      return answer_with(line, [&shared](std::string_view token) { return shared->tokens.take(token); });
    };
    asio::co_spawn(strand, accept_loop(std::move(acceptor), std::move(answer)), asio::detached);
  } catch (const boost::system::system_error& e) {
    return std::string(kSocketNotOpened) + system_text(static_cast<std::error_code>(e.code()));
  }
  return std::nullopt;
}

void Askpass::stop() {
  std::unique_ptr<Listening> ending;
  {
    std::lock_guard lock(shared_->path_mutex);
    ending = std::move(shared_->listening);
    shared_->path.reset();
    shared_->failure.reset();
  }
}

std::optional<std::filesystem::path> Askpass::socket_path() const {
  std::lock_guard lock(shared_->path_mutex);
  return shared_->path;
}

std::string Askpass::no_socket_reason() const {
  std::lock_guard lock(shared_->path_mutex);
  return shared_->failure.value_or(std::string(kNotRunning));
}

std::string Askpass::register_password(std::string password) {
  return shared_->tokens.add(std::move(password));
}

std::optional<std::string> Askpass::take(std::string_view token) { return shared_->tokens.take(token); }

std::size_t Askpass::pending_for_test() const { return shared_->tokens.entry_count_for_test(); }

std::string answer_request(std::string_view line, Askpass& broker) {
  return answer_with(line, [&broker](std::string_view token) { return broker.take(token); });
}

} // namespace tdw::askpass
