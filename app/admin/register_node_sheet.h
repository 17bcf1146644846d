#pragma once

// The sheet that registers a waiting device: the registration link (or only
// its id) that the device printed, and the user who will own it. Opening it
// loads the server's users, picks the first one and takes a copied
// registration link from the clipboard. A registration refreshes the model
// with the API before it reports "{name} registriert" and closes.

#include <QDialog>
#include <string>
#include <vector>

#include "tidewell/admin.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tdw::app {

class AppModel;
namespace bn = tdw::bindings;

class RegisterNodeSheet final : public QDialog {
  Q_OBJECT
 public:
  RegisterNodeSheet(AppModel& model, std::string server_id, QWidget* parent);

  QLineEdit* inputField() const { return input_; }
  QComboBox* userPicker() const { return user_; }
  QPushButton* registerButton() const { return register_; }
  bool isBusy() const { return busy_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void prepare();
  void setUsers(const std::vector<bn::HsUser>& users);
  void updateButtons();
  void setBusy(bool busy);
  void registerNode();

  AppModel& model_;
  const std::string server_id_;
  bool prepared_ = false;
  bool busy_ = false;
  QLineEdit* input_;
  QComboBox* user_;
  QPushButton* register_;
};

} // namespace tdw::app
