/*
 * Builds the create-user dialog: three line edits in a sheet frame, with the create button enabled
 * only while the name is non-blank. Pressing it hands the field texts and a success message to
 * admin_ops::createUser. The callback runs done and accepts the dialog only when the request
 * succeeded.
 */
#include "admin/create_user_sheet.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_page.h"
#include "admin/admin_text.h"
#include "admin/sheet_frame.h"
#include "model/admin_ops.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {

CreateUserSheet::CreateUserSheet(AppModel& model, std::string server_id, std::function<void()> done,
                                 QWidget* parent)
    : QDialog(parent),
      model_(model),
      server_id_(std::move(server_id)),
      done_(std::move(done)),
      name_(new QLineEdit(this)),
      display_name_(new QLineEdit(this)),
      email_(new QLineEdit(this)) {
  const admin::SheetFrame frame = admin::makeSheet(*this, QStringLiteral("Benutzer anlegen"), 400);
  name_->setPlaceholderText(QStringLiteral("z. B. kanzlei-weber"));
  display_name_->setPlaceholderText(QStringLiteral("optional"));
  email_->setPlaceholderText(QStringLiteral("optional"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Name"), name_);
  form->addRow(QStringLiteral("Anzeigename"), display_name_);
  form->addRow(QStringLiteral("E-Mail"), email_);
  frame.layout->addLayout(form);
  frame.layout->addWidget(
      admin::makeNote(QStringLiteral("Tipp: Ein Benutzer pro Kunde hält die Geräteliste übersichtlich."), this));
  create_ = admin::addButtonRow(*frame.layout, *this, QStringLiteral("Anlegen"));
  // Re-run on every edit of the name and once at the end of construction. A name that
  // trimmedHorizontal reduces to empty keeps the button disabled from the start.
  auto update = [this] { create_->setEnabled(!admin::trimmedHorizontal(name_->text()).isEmpty()); };
  connect(name_, &QLineEdit::textChanged, this, update);
  connect(create_, &QPushButton::clicked, this, &CreateUserSheet::create);
  update();
}

void CreateUserSheet::create() {
  // Re-checks the button state, so a call to create() never sends a request that the button would
  // refuse.
  if (!create_->isEnabled()) return;
  // The name is sent as typed, untrimmed; only the enable check trims it. The optional fields are
  // sent even when empty.
  const std::string name = utf8(name_->text());
  const std::string message = "Benutzer " + name + " angelegt";
  admin_ops::createUser(model_, server_id_, name, utf8(display_name_->text()), utf8(email_->text()), message,
                        [sheet = QPointer<CreateUserSheet>(this), done = done_](bool ok) {
                          if (!ok) return;
                          if (done) done();
                          if (sheet) sheet->accept();
                        });
}

} // namespace tdw::app
