/*
 * Edits the device-scoped keyring credential for one connection kind. The section holds a kind
 * picker, user and password fields with a reveal toggle, a status line, and remove and save
 * buttons. load reads the device's own entry through credential_ops::read and fills the fields. It
 * then asks credential_ops::resolve, which answers later through a callback, for a credential from
 * another scope. refresh redraws placeholders, buttons and the status line from the shared state
 * reveal_, stored_, inherited_ and read_error_. save stores at once unless a read error is
 * pending; in that case the user must first confirm a warning dialog.
 */
#include "device/credentials_section.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <array>

#include "device/form_section.h"
#include "device/segmented_control.h"
#include "kit/style.h"
#include "device/symbol_label.h"
#include "model/app_model.h"
#include "model/credential_ops.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

// Same order as the picker's four labels, so a picker index maps straight to a kind; Sftp is not
// offered here.
constexpr std::array<bn::ConnectKind, 4> kKinds = {bn::ConnectKind::Ssh, bn::ConnectKind::Vnc,
                                                   bn::ConnectKind::Rdp, bn::ConnectKind::Web};

// Prefix of the save toast, e.g. Rdp gives "Remotedesktop-Zugangsdaten gespeichert"; a value
// outside the switch yields an empty prefix.
std::string savedLabel(bn::ConnectKind kind) {
  switch (kind) {
  case bn::ConnectKind::Ssh: return "SSH";
  case bn::ConnectKind::Vnc: return "VNC";
  case bn::ConnectKind::Rdp: return "Remotedesktop";
  case bn::ConnectKind::Web: return "Web";
  case bn::ConnectKind::Sftp: return "SFTP";
  }
  return "";
}

// True only for a Device scope carrying this device's key; load uses it to drop a resolved
// credential that is just the device's own entry, already shown as stored.
bool isOwnScope(const bn::CredentialScope& scope, const std::string& key) {
  const auto* device = std::get_if<bn::scope::Device>(&scope);
  return device && device->device_key == key;
}

} // namespace

CredentialsSection::CredentialsSection(AppModel& model, const bn::Device& device, QWidget* parent)
    : QWidget(parent),
      model_(model),
      key_(device.key),
      picker_(new SegmentedControl({QStringLiteral("SSH"), QStringLiteral("VNC"), QStringLiteral("RDP"),
                                    QStringLiteral("Web")})),
      user_(new QLineEdit),
      password_(new QLineEdit),
      reveal_button_(new QToolButton),
      status_(new QWidget),
      remove_button_(new QPushButton(QStringLiteral("Entfernen"))),
      save_button_(new QPushButton(QStringLiteral("Speichern"))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* section = new FormSection(QStringLiteral("Zugangsdaten"), this);
  column->addWidget(section);

  // Index 0 is SSH, matching kind_'s default, which the constructor's load reads; setKind would
  // not reload if the two disagreed.
  picker_->setCurrentIndex(0);
  picker_->setAccessibleName(QStringLiteral("Art"));
  section->addWideRow(picker_);
  // The index is used unchecked against kKinds, so it must stay within the four labels.
  connect(picker_, &SegmentedControl::activated, this,
          [this](int index) { setKind(kKinds[static_cast<std::size_t>(index)]); });

  user_->setAccessibleName(QStringLiteral("Benutzer"));
  user_->setAlignment(Qt::AlignRight);
  section->addRow(QStringLiteral("Benutzer"), user_);
  // textEdited fires only for user edits, not for setText in load, and refresh keeps the save
  // button's enabled state current.
  connect(user_, &QLineEdit::textEdited, this, [this] { refresh(); });

  auto* password_row = new QHBoxLayout;
  password_row->setContentsMargins(0, 0, 0, 0);
  password_row->setSpacing(6);
  password_->setAccessibleName(QStringLiteral("Passwort"));
  password_->setAlignment(Qt::AlignRight);
  password_->setEchoMode(QLineEdit::Password);
  reveal_button_->setAutoRaise(true);
  reveal_button_->setCursor(Qt::PointingHandCursor);
  password_row->addWidget(password_, 1);
  password_row->addWidget(reveal_button_);
  section->addRow(QStringLiteral("Passwort"), password_row);
  connect(password_, &QLineEdit::textEdited, this, [this] { refresh(); });
  connect(reveal_button_, &QToolButton::clicked, this, [this] {
    // Only the flag flips here; refresh applies the echo mode, icon and tooltip.
    reveal_ = !reveal_;
    refresh();
  });

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(12, 0, 0, 0);
  footer->setSpacing(6);
  // refresh later reaches this layout through status_->layout() and rebuilds its content.
  auto* status_box = new QHBoxLayout(status_);
  status_box->setContentsMargins(0, 0, 0, 0);
  footer->addWidget(status_, 1, Qt::AlignTop);
  for (QPushButton* button : {remove_button_, save_button_}) {
    button->setFont(style::font(style::TextStyle::Caption));
    footer->addWidget(button, 0, Qt::AlignTop);
  }
  // Colours only the remove button's text with the palette's red.
  QPalette destructive = remove_button_->palette();
  destructive.setColor(QPalette::ButtonText, style::named(style::Named::Red, destructive));
  remove_button_->setPalette(destructive);
  column->addLayout(footer);
  connect(save_button_, &QPushButton::clicked, this, &CredentialsSection::save);
  connect(remove_button_, &QPushButton::clicked, this, &CredentialsSection::remove);

  // Shows the SSH credential as soon as the section is built.
  load();
}

// Picking the current kind again does nothing, so typed but unsaved text is kept; a real change
// reloads and replaces it.
void CredentialsSection::setKind(bn::ConnectKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  // Keeps the picker in step when the kind is set from code rather than from the picker.
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == kind) picker_->setCurrentIndex(static_cast<int>(i));
  }
  load();
}

void CredentialsSection::load() {
  // Each reload starts hidden, so a revealed password of one kind is never shown revealed for
  // another.
  reveal_ = false;
  std::optional<credential_ops::Stored> stored = credential_ops::read(model_, bn::scope::Device{key_}, kind_);
  // With no result only the display is redrawn: the fields and flags are not touched and no
  // inherited lookup is started.
  if (!stored) {
    refresh();
    return;
  }
  // A read error is not "nothing stored": the keyring holds something we could not read.
  read_error_ = std::move(stored->read_error);
  const std::optional<bn::Credential>& credential = stored->credential;
  // A read error without a credential leaves both fields empty and stored_ false, so the status
  // shows the error rather than "Im Schlüsselbund".
  user_->setText(credential ? qs(credential->username) : QString());
  password_->setText(credential ? qs(credential->password) : QString());
  stored_ = credential.has_value();
  // Cleared before the lookup so an inherited credential of the previous kind is not shown while
  // the new answer is pending.
  inherited_.reset();
  refresh();

  // The kind is captured because the answer may come after the user switched: ask for Ssh, pick
  // Vnc, then the Ssh answer arrives with kind_ == Vnc and is dropped.
  const bn::ConnectKind asked = kind_;
  credential_ops::resolve(model_, key_, asked, this, [this, asked](std::optional<bn::ResolvedCredential> resolved) {
    // Empty answers and the device's own scope are ignored as well, leaving inherited_ empty.
    if (kind_ != asked || !resolved || isOwnScope(resolved->scope, key_)) return;
    inherited_ = std::move(resolved);
    refresh();
  });
}

void CredentialsSection::save() {
  if (!read_error_) {
    storeNow();
    return;
  }
  // What is stored could not be read: replacing it must be the user's choice.
  auto* ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tidewell"),
                              QStringLiteral("Die gespeicherten Zugangsdaten konnten nicht gelesen werden."),
                              QMessageBox::NoButton, this);
  // The message is shown as plain text and not parsed as rich text.
  ask->setTextFormat(Qt::PlainText);
  ask->setInformativeText(QStringLiteral("Speichern ersetzt den Eintrag im Schlüsselbund."));
  QPushButton* replace = ask->addButton(QStringLiteral("Ersetzen"), QMessageBox::DestructiveRole);
  ask->addButton(QMessageBox::Cancel);
  // open() shows the dialog window-modal and returns at once, so save ends before the choice; the
  // dialog deletes itself when closed.
  ask->setAttribute(Qt::WA_DeleteOnClose);
  connect(ask, &QMessageBox::buttonClicked, this, [this, replace](QAbstractButton* clicked) {
    // Only the replace button stores; Cancel closes the dialog and leaves everything as it was.
    if (clicked == replace) storeNow();
  });
  ask->open();
}

void CredentialsSection::storeNow() {
  // The credential is built from whatever the fields hold, so one of them may be empty.
  const bn::Credential credential{utf8(user_->text()), utf8(password_->text())};
  // On a failed store the state stays unchanged, no toast is shown here, and any read error
  // remains.
  if (!credential_ops::store(model_, bn::scope::Device{key_}, kind_, credential)) return;
  stored_ = true;
  // The new entry replaced the unreadable one, so the read error no longer applies and the status
  // becomes "Im Schlüsselbund".
  read_error_.reset();
  refresh();
  model_.showToast(savedLabel(kind_) + "-Zugangsdaten gespeichert", false);
}

void CredentialsSection::remove() {
  // A failed removal is reported through credential_ops as a toast and returns before reloading.
  if (!credential_ops::remove(model_, bn::scope::Device{key_}, kind_, credential_ops::OnFailure::Toast)) return;
  // Reloading after removal clears stored_ when the read finds nothing and looks again for an
  // inherited credential.
  load();
  model_.showToast("Zugangsdaten entfernt", false);
}

QString CredentialsSection::userPrompt() const {
  // Priority: inherited user name, then the SSH default user (for SSH only), else nothing. An
  // inherited entry with an empty user name falls through, so SSH with default "admin" shows
  // "admin".
  if (inherited_ && !inherited_->credential.username.empty()) return qs(inherited_->credential.username);
  if (kind_ == bn::ConnectKind::Ssh && !model_.settings().ssh_default_user.empty()) {
    return qs(model_.settings().ssh_default_user);
  }
  return {};
}

QString CredentialsSection::statusText() const {
  // The order matters: a read error beats a stored entry, which beats an inherited one, and the
  // SSH hint comes last.
  if (read_error_) return qs(*read_error_);
  if (stored_) return QStringLiteral("Im Schlüsselbund");
  if (inherited_) return QStringLiteral("Geerbt: ") + qs(inherited_->source);
  if (kind_ == bn::ConnectKind::Ssh) return QStringLiteral("Wird beim Verbinden automatisch eingesetzt.");
  return {};
}

void CredentialsSection::refresh() {
  user_->setPlaceholderText(userPrompt());
  // The password placeholder only says that a value is inherited; the inherited password itself is
  // never put into the field.
  password_->setPlaceholderText(inherited_ ? QStringLiteral("geerbt") : QString());
  password_->setEchoMode(reveal_ ? QLineEdit::Normal : QLineEdit::Password);
  reveal_button_->setIcon(symbolIcon(reveal_ ? "eye.slash" : "eye"));
  reveal_button_->setToolTip(reveal_ ? QStringLiteral("Verbergen") : QStringLiteral("Anzeigen"));
  remove_button_->setVisible(stored_);
  // Saving needs at least one non-empty field, so the button cannot store a credential with both
  // parts empty.
  save_button_->setEnabled(!user_->text().isEmpty() || !password_->text().isEmpty());

  QLayout* box = status_->layout();
  // The status line is rebuilt from scratch each time: every item and its widget are deleted
  // before a new line is added.
  while (QLayoutItem* item = box->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QString text = statusText();
  // No text means no status line, e.g. VNC with nothing stored, inherited or unreadable.
  if (text.isEmpty()) return;
  const QFont font = style::font(style::TextStyle::Caption);
  QWidget* line = nullptr;
  // The branches follow statusText's order, so the icon always matches the text chosen there.
  if (read_error_) {
    line = new SymbolLabel("exclamationmark.triangle.fill", text, style::named(style::Named::Orange, palette()),
                           font, status_);
  } else if (stored_) {
    line = new SymbolLabel("lock.fill", text, style::secondary(palette()), font, status_);
  } else if (inherited_) {
    line = new SymbolLabel("arrow.turn.down.right", text, style::secondary(palette()), font, status_);
  } else {
    // Only the SSH hint reaches this branch; it is the one line allowed to wrap.
    QLabel* hint = style::plainLabel(text, status_);
    hint->setWordWrap(true);
    hint->setFont(font);
    style::setTextColor(*hint, style::secondary(hint->palette()));
    line = hint;
  }
  box->addWidget(line);
}

} // namespace tdw::app
