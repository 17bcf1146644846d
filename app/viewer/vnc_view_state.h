#pragma once

// The observable state of one viewer window, written by its session and
// read and edited by the overlay card: the phase, the host text, the login
// form's fields and the statistics text. Every field signals only a real
// change.

#include <QObject>
#include <QString>
#include <variant>

namespace tdw::app {

namespace phase {
// The server wants credentials.
struct Credentials {
  bool needs_username = false;
  QString message;
  bool operator==(const Credentials&) const = default;
};
// The connection has ended, or (blocked) the server turns this computer
// away for a while and the session tries again by itself.
struct Disconnected {
  QString reason;
  bool blocked = false;
  bool operator==(const Disconnected&) const = default;
};
// A session is being set up.
struct Connecting {
  bool operator==(const Connecting&) const = default;
};
// The remote screen is shown.
struct Connected {
  bool operator==(const Connected&) const = default;
};
} // namespace phase

using ViewerPhase = std::variant<phase::Credentials, phase::Disconnected, phase::Connecting, phase::Connected>;

class VncViewState final : public QObject {
  Q_OBJECT
 public:
  explicit VncViewState(QObject* parent = nullptr) : QObject(parent) {}

  const ViewerPhase& phase() const { return phase_; }
  const QString& host() const { return host_; }
  const QString& username() const { return username_; }
  const QString& password() const { return password_; }
  bool savePassword() const { return save_password_; }
  const QString& stats() const { return stats_; }

  void setPhase(ViewerPhase phase);
  void setHost(const QString& host);
  void setUsername(const QString& username);
  void setPassword(const QString& password);
  void setSavePassword(bool save);
  void setStats(const QString& stats);

 signals:
  void phaseChanged();
  void hostChanged();
  void usernameChanged();
  void passwordChanged();
  void savePasswordChanged();
  void statsChanged();

 private:
  ViewerPhase phase_ = phase::Connecting{};
  QString host_;
  QString username_;
  QString password_;
  bool save_password_ = true;
  QString stats_;
};

} // namespace tdw::app
