#pragma once

// Helpers for the administration page tests: toolbar actions and menu
// entries by their text, table cells, and pages shown in a window of their
// own over the fake core.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "admin/admin_page.h"
#include "admin/admin_table.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {

inline QAction* toolAction(const AdminPage& page, const QString& text) {
  for (QAction* action : page.toolBar()->actions()) {
    if (action->text() == text) return action;
  }
  ADD_FAILURE() << "no toolbar action " << text.toStdString();
  return nullptr;
}

// The entries of a menu in order; a divider reads "--", a disabled entry
// ends in " (aus)".
inline std::vector<std::string> menuEntries(const QMenu& menu) {
  std::vector<std::string> entries;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      entries.push_back("--");
    } else {
      entries.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (aus)"));
    }
  }
  return entries;
}

inline QAction* menuAction(const QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
  return nullptr;
}

// The rows of a table as texts, cells joined by " | ".
inline std::vector<std::string> tableRows(const AdminTable& table) {
  std::vector<std::string> rows;
  for (int r = 0; r < table.topLevelItemCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c) cells << table.topLevelItem(r)->text(c);
    rows.push_back(cells.join(QStringLiteral(" | ")).toStdString());
  }
  return rows;
}

inline QString cell(const AdminTable& table, int row, int column) {
  return table.topLevelItem(row)->text(column);
}

inline void clickButton(QMessageBox& box, const QString& text) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no dialog button " << text.toStdString();
}

inline bn::HsUser makeUser(std::uint64_t id, const std::string& name) {
  bn::HsUser u;
  u.id = id;
  u.name = name;
  return u;
}

inline std::string toastText(AppModel& model) { return model.toast() ? model.toast()->message : ""; }
inline bool toastIsError(AppModel& model) { return model.toast() && model.toast()->is_error; }

// A model over the fake core with a page of type P for server "hs", shown
// (which starts its load).
class AdminPageTest : public ModelTest {
 protected:
  template <class P>
  P& showPage(const std::string& server_id = "hs") {
    auto page = std::make_unique<P>(model(), server_id);
    page->resize(900, 500);
    page->show();
    P& ref = *page;
    page_ = std::move(page);
    return ref;
  }
  void closePage() { page_.reset(); }
  ~AdminPageTest() override { page_.reset(); }

 private:
  std::unique_ptr<QWidget> page_;
};

inline bn::CoreError unauthorized() {
  return bn::CoreError(bn::ErrorKind::Unauthorized, "API-Key ungültig oder abgelaufen (401)");
}
inline bn::CoreError networkDown() {
  return bn::CoreError(bn::ErrorKind::Network, "Netzwerkfehler: Verbindung abgelehnt");
}

} // namespace tdw::app::testing
