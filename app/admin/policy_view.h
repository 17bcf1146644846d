#pragma once

// The ACL policy of one Headscale server: the text in a fixed-width editor,
// a status row with the outcome of loading, checking and storing (this page
// shows no toasts), the server's last change time and whether the text has
// unsaved changes; storing asks first and has the server check the text
// before it is stored, and reloading over unsaved changes asks whether to
// discard them.

#include <QMessageBox>
#include <QPointer>
#include <optional>
#include <string>

#include "admin/admin_page.h"
#include "tidewell/admin.h"

class QAction;
class QLabel;
class QPlainTextEdit;

namespace tdw::app {

class CenteredOverlay;

class PolicyView final : public AdminPage {
  Q_OBJECT
 public:
  PolicyView(AppModel& model, std::string server_id, QWidget* parent = nullptr);

  void load() override;
  // "Neu laden": loads at once when the text has no unsaved changes, else
  // opens the question whether to discard them; its "Verwerfen" loads.
  void askReload();
  void check();
  // Opens the confirmation; its "Speichern" stores the text.
  void askSave();
  void save();

  struct Status {
    bool ok = false;
    QString text;
    bool operator==(const Status&) const = default;
  };
  const std::optional<Status>& status() const { return status_; }
  bool hasUnsavedChanges() const;
  bool isLoading() const { return loading_; }
  QPlainTextEdit* editor() const { return editor_; }
  QAction* saveAction() const { return save_; }
  QMessageBox* confirmDialog() const { return confirm_; }
  QMessageBox* discardDialog() const { return discard_; }
  QLabel* statusLabel() const { return status_text_; }
  QLabel* unsavedLabel() const { return unsaved_; }

 private:
  void setLoading(bool loading);
  void setStatus(std::optional<Status> status);
  void applyServerPolicy(const bn::HsPolicy& policy);
  void updateState();

  QString original_;
  std::optional<bn::Time> updated_;
  bool loading_ = true;
  std::optional<Status> status_;
  QPlainTextEdit* editor_;
  QLabel* status_icon_;
  QLabel* status_text_;
  QLabel* unsaved_;
  QAction* save_;
  CenteredOverlay* busy_;
  QPointer<QMessageBox> confirm_;
  QPointer<QMessageBox> discard_;
};

} // namespace tdw::app
