/*
 * Builds and runs the sheet that registers a waiting device for a chosen user. The constructor
 * lays out the explanation, the link field and the user picker in the common sheet frame and
 * connects both inputs to updateButtons, so the button follows them. The first show loads the
 * users through admin_ops, then fills the picker and may fill the field from the clipboard.
 * registerNode keeps the sheet busy while the request runs and closes it once a name comes back.
 */
#include "admin/register_node_sheet.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_page.h"
#include "admin/admin_style.h"
#include "admin/sheet_frame.h"
#include "model/admin_ops.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {

RegisterNodeSheet::RegisterNodeSheet(AppModel& model, std::string server_id, QWidget* parent)
    : QDialog(parent),
      model_(model),
      server_id_(std::move(server_id)),
      input_(new QLineEdit(this)),
      user_(new QComboBox(this)) {
  // The frame makes the sheet window-modal, deleted on close and fixed at 480 pixels wide.
  const admin::SheetFrame frame = admin::makeSheet(*this, QStringLiteral("Wartendes Gerät registrieren"), 480);
  // A fixed text of this application: the command is set in code style.
  auto* explanation = new QLabel(
      QStringLiteral("Wenn ein Rechner <code>tailscale up --login-server=…</code> ohne Auth-Key ausführt, "
                     "zeigt er einen Link an. Füge den Link (oder nur die ID) hier ein."),
      this);
  // Rich text is needed for the code tag to render.
  explanation->setTextFormat(Qt::RichText);
  explanation->setWordWrap(true);
  explanation->setFont(style::font(style::TextStyle::Subheadline));
  style::setTextColor(*explanation, style::secondary(explanation->palette()));
  frame.layout->addWidget(explanation);

  input_->setPlaceholderText(QStringLiteral("https://…/register/…"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Link oder ID"), input_);
  form->addRow(QStringLiteral("Benutzer"), user_);
  frame.layout->addLayout(form);
  // register_ is only assigned here, so it must come before updateButtons first dereferences it
  // below.
  register_ = admin::addButtonRow(*frame.layout, *this, QStringLiteral("Registrieren"));

  connect(input_, &QLineEdit::textChanged, this, &RegisterNodeSheet::updateButtons);
  connect(user_, &QComboBox::currentIndexChanged, this, &RegisterNodeSheet::updateButtons);
  connect(register_, &QPushButton::clicked, this, &RegisterNodeSheet::registerNode);
  // The button starts disabled, because the field is empty and the picker holds no users yet.
  updateButtons();
}

void RegisterNodeSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // prepared_ lets the user load and clipboard check run on the first show only; later shows skip
  // them.
  if (prepared_) return;
  prepared_ = true;
  prepare();
}

void RegisterNodeSheet::prepare() {
  // The callback runs once the users arrive. The clipboard is read only then, and it is only used
  // while the field is still empty, so text typed in the meantime is kept.
  admin_ops::userChoices(model_, server_id_, *this, [this](const std::vector<bn::HsUser>& users) {
    setUsers(users);
    // A copied registration link is taken whole, as it stands.
    const QString copied = QGuiApplication::clipboard()->text();
    if (input_->text().isEmpty() && copied.contains(QStringLiteral("/register/"))) input_->setText(copied);
  });
}

void RegisterNodeSheet::setUsers(const std::vector<bn::HsUser>& users) {
  const QString chosen = user_->currentText();
  user_->clear();
  for (const bn::HsUser& user : users) user_->addItem(qs(user.name));
  // The previous choice is kept by exact name. For example, with "bob" chosen and the list [alice,
  // bob], index 1 is chosen. If bob is gone, index 0 is chosen; with no users it is -1, and the
  // button stays disabled.
  const int index = chosen.isEmpty() ? -1 : user_->findText(chosen, Qt::MatchExactly);
  user_->setCurrentIndex(index >= 0 ? index : (user_->count() > 0 ? 0 : -1));
  updateButtons();
}

void RegisterNodeSheet::updateButtons() {
  // The input is not trimmed here: any non-empty text together with a chosen user enables the
  // button while no request runs.
  register_->setEnabled(!busy_ && !input_->text().isEmpty() && !user_->currentText().isEmpty());
}

void RegisterNodeSheet::setBusy(bool busy) {
  busy_ = busy;
  updateButtons();
}

void RegisterNodeSheet::registerNode() {
  // This guard also stops a Return press or a repeated click from sending a second request while
  // busy or while the input is incomplete.
  if (!register_->isEnabled()) return;
  setBusy(true);
  // The core finds the registration id inside a link: the input goes out as typed.
  const bool asked = admin_ops::registerNode(model_, server_id_, utf8(user_->currentText()), utf8(input_->text()),
                                             [sheet = QPointer<RegisterNodeSheet>(this)](auto name) {
                                               if (!sheet) return;
                                               // Without a name the sheet stays open with its
                                               // input, ready for another try.
                                               if (name) sheet->accept();
                                               sheet->setBusy(false);
                                             });
  // No request went out, so the busy state is cleared here.
  if (!asked) setBusy(false);
}

} // namespace tdw::app
