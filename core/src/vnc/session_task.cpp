#include "vnc/session_task.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <utility>

#include "vnc/client_messages.h"
#include "vnc/decode_limits.h"
#include "vnc/error.h"
#include "vnc/handshake.h"
#include "vnc/port_reports.h"
#include "vnc/read_loop.h"
#include "vnc/screen_memory.h"
#include "vnc/socket_connection.h"
#include "vnc/watchdog.h"

namespace tdw::vnc {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kConnectLimit = 8s;
constexpr auto kHandshakeLimit = 15s;

// What the session task and its writer coroutine share, on the strand.
struct WriterLink {
  bool aborted = false;                // the session task stopped the writer
  std::optional<VncError> failure;     // the writer's own write failure
};

asio::awaitable<void> run_writer(std::shared_ptr<SocketConnection> connection, std::shared_ptr<WriterChannel> channel,
                                 std::shared_ptr<SessionShared> shared, std::shared_ptr<WriterLink> link) {
  std::optional<VncError> failure;
  try {
    // Everything queued since the last turn goes out in one write; the two
    // buffers swap their room with the channel, so steady writing allocates
    // nothing.
    WriterChannel::Bytes batch;
    while (co_await channel->receive(batch)) {
      co_await connection->write_all(batch);
    }
  } catch (const VncError& e) {
    failure = e;
  }
  channel->shut();
  connection->shutdown_send();
  if (failure && !link->aborted && !shared->closed.load()) {
    // A failed write ends the whole session with its reason: the read loop
    // is woken through the connection and reports this error (or the one
    // that was found first).
    if (!link->failure) link->failure = std::move(failure);
    connection->abort();
  } else if (!link->aborted) {
    shared->closed.store(true);
  }
}

class SessionTask {
public:
  SessionTask(VncConfig config, std::shared_ptr<SessionShared> shared, std::shared_ptr<WriterChannel> channel)
      : config_(std::move(config)), shared_(std::move(shared)), channel_(std::move(channel)) {}

  asio::awaitable<void> run() {
    // However the task is left, the writer stops and the connection closes:
    // also when a fault that is no standard exception passes through (the
    // viewer's receiver failed, which ends the task without a further event).
    WindDown wind_down(*this);
    std::optional<VncError> outcome;  // none: a clean end
    try {
      outcome = co_await connect_and_serve();
    } catch (const VncError& e) {
      outcome = e;
    } catch (const std::bad_alloc&) {
      outcome = VncError::other("Nicht genug Speicher für die Daten des Servers");
    } catch (const std::exception& e) {
      outcome = VncError::other(std::string("Interner Fehler: ") + e.what());
    }
    wind_down.now();
    if (shared_->closed.load() && outcome && !is_auth_outcome(*outcome)) outcome.reset();
    report(outcome);
  }

private:
  // Stops the writer and closes the connection once: at now(), or when it
  // ends unless now() ran.
  class WindDown {
  public:
    explicit WindDown(SessionTask& task) : task_(task) {}
    WindDown(const WindDown&) = delete;
    WindDown& operator=(const WindDown&) = delete;
    ~WindDown() { now(); }

    void now() noexcept {
      if (std::exchange(done_, true)) return;
      task_.stop_writer_and_connection();
    }

  private:
    SessionTask& task_;
    bool done_ = false;
  };

  // The writer's messages still queued are dropped.
  void stop_writer_and_connection() noexcept {
    if (link_) link_->aborted = true;
    channel_->set_overflow_handler(nullptr);
    channel_->abort();
    channel_->shut();
    if (connection_) connection_->abort();
  }

  static bool says_nothing_listens(const VncError& e) {
    return e.kind() == VncErrorKind::Io &&
           (e.io_code() == asio::error::connection_refused || e.io_code() == asio::error::connection_reset);
  }

  static bool is_auth_outcome(const VncError& e) {
    return e.kind() == VncErrorKind::Auth || e.kind() == VncErrorKind::NeedCredentials;
  }

  // Steps up to the end of the read loop; none for a clean end.
  asio::awaitable<std::optional<VncError>> connect_and_serve() {
    const Strand& strand = shared_->strand();
    connection_ = std::make_shared<SocketConnection>(strand);

    // Connect, raced against the stop signal and the time limit.
    {
      StopWaker waker(shared_->stop(), [c = connection_] { c->abort(); });
      if (shared_->stop().notified()) co_return std::nullopt;
      Watchdog limit(strand, kConnectLimit, [c = connection_] { c->abort(); });
      try {
        co_await connection_->connect(config_.host, config_.port);
      } catch (const VncError& e) {
        if (shared_->stop().notified()) co_return std::nullopt;
        if (limit.fired()) throw VncError::io(asio::error::timed_out);
        if (says_nothing_listens(e)) report_port(config_.host, config_.port, PortReport::Refused);
        throw;
      }
    }
    connection_->set_options();
    Reader reader(std::make_unique<ConnectionSource>(connection_), shared_->received());

    // Handshake under its own limit; a stop does not interrupt it.
    HandshakeResult hs;
    {
      Watchdog limit(strand, kHandshakeLimit, [c = connection_] { c->abort(); });
      HandshakeInput input{config_.username, config_.password, config_.shared, random_bytes};
      try {
        hs = co_await handshake(reader, *connection_, input);
      } catch (const VncError&) {
        if (limit.fired()) throw VncError::protocol("Server antwortet nicht");
        throw;
      }
    }

    // Logged in: the port is known to be a VNC server's, and this computer
    // is in good standing with it.
    report_port(config_.host, config_.port, PortReport::LoggedIn);

    const std::uint16_t width = hs.server_init.width;
    const std::uint16_t height = hs.server_init.height;
    check_rect_size(width, height);
    {
      LockedFramebuffer fb = shared_->lock_framebuffer();
      resize_framebuffer(*fb, width, height);
    }
    co_await connection_->write_all(msg_set_pixel_format());
    co_await connection_->write_all(msg_set_encodings(encodings(config_.quality, config_.encoding)));
    co_await connection_->write_all(msg_update_request(false, width, height));
    shared_->with_stats([](SessionStats& s) { s.request_sent(SessionStats::Clock::now()); });
    shared_->deliver(events::Connected{width, height, std::move(hs.server_init.name), std::move(hs.security_label)});

    link_ = std::make_shared<WriterLink>();
    // A queue that the server leaves full ends the session even while the
    // writer waits inside a write that does not progress.
    channel_->set_overflow_handler([link = link_, connection = connection_, shared = shared_] {
      if (link->aborted || shared->closed.load() || link->failure) return;
      link->failure = VncError::send_queue_full();
      connection->abort();
    });
    asio::co_spawn(strand, run_writer(connection_, channel_, shared_, link_), asio::detached);

    // The read loop, raced against the stop signal.
    StopWaker waker(shared_->stop(), [c = connection_] { c->abort(); });
    if (shared_->stop().notified()) co_return std::nullopt;
    try {
      co_await read_loop(reader, *shared_, *channel_);
    } catch (const VncError&) {
      if (shared_->stop().notified()) co_return std::nullopt;
      if (link_->failure) co_return link_->failure;
      throw;
    }
    co_return std::nullopt;
  }

  void report(const std::optional<VncError>& outcome) {
    std::string reason = "Verbindung getrennt";
    bool auth_failed = false;
    if (outcome) {
      reason = outcome->message();
      if (outcome->kind() == VncErrorKind::Auth) {
        auth_failed = true;
      } else if (outcome->kind() == VncErrorKind::NeedCredentials) {
        auth_failed = true;
        const bool needs_username = outcome->needs_username();
        shared_->deliver(events::CredentialsRequired{
            needs_username, needs_username ? "Der Mac verlangt Benutzername und Passwort."
                                           : "Der Server verlangt ein VNC-Passwort."});
      } else if (outcome->kind() == VncErrorKind::Blocked) {
        shared_->deliver(events::Blocked{});
      }
    }
    const bool was_closed = shared_->closed.exchange(true);
    if (!was_closed || auth_failed) shared_->deliver_always(events::Disconnected{std::move(reason), auth_failed});
  }

  VncConfig config_;
  std::shared_ptr<SessionShared> shared_;
  std::shared_ptr<WriterChannel> channel_;
  std::shared_ptr<SocketConnection> connection_;
  std::shared_ptr<WriterLink> link_;
};

} // namespace

void start_session_task(VncConfig config, std::shared_ptr<SessionShared> shared,
                        std::shared_ptr<WriterChannel> channel) {
  const Strand strand = shared->strand();
  auto task = std::make_shared<SessionTask>(std::move(config), std::move(shared), std::move(channel));
  asio::co_spawn(
      strand, [task]() -> asio::awaitable<void> { co_await task->run(); }, asio::detached);
}

} // namespace tdw::vnc
