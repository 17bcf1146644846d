#pragma once

// The sheet that creates a user on a Headscale server: name, display name
// and e-mail address as typed. "Anlegen" is enabled while the trimmed name
// is not empty and sends the request each time it is pressed; a success
// shows "Benutzer {name} angelegt", calls `done` and closes the sheet, a
// failure shows the error and keeps the sheet with its input.

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tdw::app {

class AppModel;

class CreateUserSheet final : public QDialog {
  Q_OBJECT
 public:
  CreateUserSheet(AppModel& model, std::string server_id, std::function<void()> done, QWidget* parent);

  QLineEdit* nameField() const { return name_; }
  QLineEdit* displayNameField() const { return display_name_; }
  QLineEdit* emailField() const { return email_; }
  QPushButton* createButton() const { return create_; }

 private:
  void create();

  AppModel& model_;
  const std::string server_id_;
  std::function<void()> done_;
  QLineEdit* name_;
  QLineEdit* display_name_;
  QLineEdit* email_;
  QPushButton* create_;
};

} // namespace tdw::app
