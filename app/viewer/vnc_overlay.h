#pragma once

// The card laid over a viewer's remote screen while it is not connected: a
// spinner while connecting, the login form when the server wants
// credentials, and the reason with "Schließen" and "Neu verbinden" when the
// connection has ended or the server turns this computer away. Dark
// whatever the desktop's colours; it dims the screen behind it and takes all
// mouse input while shown.

#include <QWidget>
#include <functional>

#include "viewer/vnc_view_state.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tdw::app {

struct VncOverlayActions {
  std::function<void()> reconnect;
  std::function<void()> close;
  std::function<void()> submitCredentials;
};

class VncOverlay final : public QWidget {
  Q_OBJECT
 public:
  VncOverlay(VncViewState& state, VncOverlayActions actions, QWidget* parent = nullptr);

  // For tests and the window's focus handling.
  QWidget* connectingPage() const { return connecting_; }
  QWidget* credentialsPage() const { return credentials_; }
  QWidget* disconnectedPage() const { return disconnected_; }
  QLineEdit* usernameField() const { return username_; }
  QLineEdit* passwordField() const { return password_; }
  QCheckBox* saveToggle() const { return save_; }
  QPushButton* connectButton() const { return connect_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* reconnectButton() const { return reconnect_; }
  QPushButton* closeButton() const { return close_; }
  QLabel* headingLabel() const { return heading_; }
  QLabel* reasonLabel() const { return reason_; }
  QLabel* messageLabel() const { return message_; }
  QLabel* connectingLabel() const { return connecting_text_; }
  QLabel* loginTitle() const { return login_title_; }
  QWidget* card() const { return card_; }

  // Gives the keyboard to the phase's first field or button.
  void focusContent();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildConnecting();
  QWidget* buildCredentials();
  QWidget* buildDisconnected();
  void showPhase();
  void showHost();
  void updateConnectEnabled();
  void submit();
  // The login form's message: the explanation in the secondary colour, or
  // the form's answer to a submit it turned away in the colour of errors.
  void showMessage(const QString& text, bool error);

  VncViewState& state_;
  VncOverlayActions actions_;
  QWidget* card_ = nullptr;
  QWidget* connecting_ = nullptr;
  QWidget* credentials_ = nullptr;
  QWidget* disconnected_ = nullptr;
  QLabel* connecting_text_ = nullptr;
  QLabel* login_title_ = nullptr;
  QLabel* message_ = nullptr;
  // The message of the credentials phase as the server gave it, shown again
  // once the user types after a submit that was turned away.
  QString explanation_;
  bool message_is_error_ = false;
  bool submitting_ = false;
  QLineEdit* username_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* connect_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* reason_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* reconnect_ = nullptr;
};

} // namespace tdw::app
