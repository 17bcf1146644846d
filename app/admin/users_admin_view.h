#pragma once

// The users of one Headscale server: a table with each user's number of
// devices in the current snapshot, creating a user in a sheet, renaming one
// in a prompt and deleting one after a confirmation.

#include <QPointer>
#include <cstdint>
#include <optional>
#include <vector>

#include <QMessageBox>

#include "admin/admin_page.h"
#include "admin/create_user_sheet.h"
#include "admin/text_prompt_sheet.h"
#include "tidewell/admin.h"

class QMenu;

namespace tdw::app {

class AdminTable;
class CenteredOverlay;

class UsersAdminView final : public AdminPage {
  Q_OBJECT
 public:
  UsersAdminView(AppModel& model, std::string server_id, QWidget* parent = nullptr);

  void load() override;

  // The entries of the context menu for the rows with `ids`: none when the
  // set is empty or its first id is not loaded.
  void fillContextMenu(QMenu& menu, const std::vector<std::uint64_t>& ids);
  void openCreate();
  void openRename(const bn::HsUser& user);
  void openDelete(const bn::HsUser& user);

  const std::vector<bn::HsUser>& users() const { return users_; }
  bool isLoading() const { return loading_; }
  AdminTable* table() const { return table_; }
  // The sheets and the dialog while they are open.
  CreateUserSheet* createSheet() const { return create_sheet_; }
  TextPromptSheet* renameSheet() const { return rename_sheet_; }
  QMessageBox* deleteDialog() const { return delete_dialog_; }
  // How many of the server's devices in the snapshot belong to the user.
  int deviceCount(std::uint64_t user_id) const;

 private:
  void setLoading(bool loading);
  void showRows();
  void rename(std::uint64_t user_id, const QString& name);
  void remove(std::uint64_t user_id);

  std::vector<bn::HsUser> users_;
  bool loading_ = true;
  AdminTable* table_;
  CenteredOverlay* busy_;
  QPointer<CreateUserSheet> create_sheet_;
  QPointer<TextPromptSheet> rename_sheet_;
  QPointer<QMessageBox> delete_dialog_;
};

} // namespace tdw::app
