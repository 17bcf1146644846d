/*
 * Edits a server's ACL policy against the copy last loaded from the server. original_ holds that
 * text and updated_ its change time. Every editor change reruns updateState, which compares the
 * editor with original_ to drive the unsaved label and the save action, and renders the status
 * row. load, check and save each hand the request to admin_ops with a callback guarded by a
 * QPointer, and their outcome reaches status_ through setStatus. Reloading over edits and saving
 * first open a window-modal question. That question is kept in a QPointer, so asking again while
 * it is open does nothing.
 */
#include "admin/policy_view.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_style.h"
#include "admin/admin_text.h"
#include "admin/centered_overlay.h"
#include "model/admin_ops.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/colors.h"
#include "model/error_message.h"
#include "model/fmt.h"
#include "model/qt_text.h"

namespace tdw::app {

PolicyView::PolicyView(AppModel& model, std::string server_id, QWidget* parent)
    : AdminPage(model, std::move(server_id), QStringLiteral("ACL-Policy"), parent),
      editor_(new QPlainTextEdit(this)),
      status_icon_(new QLabel(this)),
      status_text_(new QLabel(this)),
      unsaved_(new QLabel(QStringLiteral("Ungespeicherte Änderungen"), this)) {
  connect(addToolAction(QStringLiteral("Neu laden"), "arrow.clockwise"), &QAction::triggered, this,
          &PolicyView::askReload);
  connect(addToolAction(QStringLiteral("Prüfen"), "checkmark.shield",
                        QStringLiteral("Policy vom Server prüfen lassen, ohne zu speichern")),
          &QAction::triggered, this, &PolicyView::check);
  // Kept as a member because updateState enables it only while the text differs from the server
  // copy.
  save_ = addToolAction(QStringLiteral("Speichern"), "square.and.arrow.down");
  save_->setShortcut(QKeySequence::Save);
  save_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(save_); // the shortcut works wherever the focus is on the page
  connect(save_, &QAction::triggered, this, &PolicyView::askSave);

  editor_->setFont(style::monospace(12.5 / 13.0));
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->document()->setDocumentMargin(8);
  // Tab inserts a tab character into the policy text instead of moving focus.
  editor_->setTabChangesFocus(false);
  body()->addWidget(editor_, 1);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  body()->addWidget(divider);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(10);
  status_text_->setTextFormat(Qt::PlainText);
  status_text_->setWordWrap(true);
  status_text_->setFont(style::font(style::TextStyle::Subheadline));
  // Caps the status text at three lines, so a long server error does not make the row taller. The
  // text stays selectable for copying.
  status_text_->setMaximumHeight(QFontMetrics(status_text_->font()).lineSpacing() * 3);
  status_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  unsaved_->setTextFormat(Qt::PlainText);
  unsaved_->setFont(style::font(style::TextStyle::Subheadline));
  style::setTextColor(*unsaved_, admin::warningColor());
  row->addWidget(status_icon_, 0, Qt::AlignVCenter);
  row->addWidget(status_text_, 1, Qt::AlignVCenter);
  row->addWidget(unsaved_, 0, Qt::AlignVCenter);
  body()->addLayout(row);

  // setLoading reads busy_, so the overlay must exist before the setLoading(true) call below. It
  // covers the editor until the first load answers.
  busy_ = new CenteredOverlay(makeBusyIndicator(), editor_);
  connect(editor_, &QPlainTextEdit::textChanged, this, &PolicyView::updateState);
  setLoading(true);
  // With an empty editor and an empty original_, this leaves the save action disabled and the
  // unsaved label hidden before any text arrives.
  updateState();
}

// A plain string comparison: typing a character and deleting it again counts as no change.
bool PolicyView::hasUnsavedChanges() const { return editor_->toPlainText() != original_; }

void PolicyView::setLoading(bool loading) {
  loading_ = loading;
  busy_->setVisible(loading_);
}

void PolicyView::setStatus(std::optional<Status> status) {
  status_ = std::move(status);
  updateState();
}

void PolicyView::updateState() {
  const bool unsaved = hasUnsavedChanges();
  unsaved_->setVisible(unsaved);
  save_->setEnabled(unsaved);
  // A status takes precedence over the change time. A successful load clears the status with
  // nullopt, which brings the "Zuletzt geändert" line back.
  if (status_) {
    const QColor color = status_->ok ? colors::online() : admin::errorColor();
    // The icon is sized to the font height so it lines up with one line of status text.
    const int size = QFontMetrics(status_text_->font()).height();
    status_icon_->setPixmap(
        style::tintedSymbol(status_->ok ? "checkmark.circle.fill" : "xmark.octagon.fill", size, color,
                            devicePixelRatioF()));
    status_icon_->show();
    status_text_->setText(status_->text);
    style::setTextColor(*status_text_, color);
  } else if (updated_) {
    status_icon_->hide();
    status_text_->setText(QStringLiteral("Zuletzt geändert ") + fmt::dateTime(*updated_));
    // The page's own colours: the label's still hold the colour of a status
    // shown before.
    style::setTextColor(*status_text_, style::secondary(palette()));
  } else {
    status_icon_->hide();
    status_text_->clear();
  }
}

void PolicyView::applyServerPolicy(const bn::HsPolicy& policy) {
  // original_ is set before setPlainText, which emits textChanged. updateState must then find the
  // editor and original_ equal, so no unsaved change shows.
  original_ = qs(policy.policy);
  updated_ = policy.updated_at;
  editor_->setPlainText(original_);
}

void PolicyView::load() {
  // The call reports whether a request was sent, and only then is the indicator switched on. On
  // failure the editor and original_ are left alone, so unsaved edits survive a failed load.
  const bool asked = admin_ops::policy(model(), serverId(), [page = QPointer<PolicyView>(this)](auto result) {
    if (!page) return;
    if (result.ok()) {
      page->applyServerPolicy(result.value());
      page->setStatus(std::nullopt);
    } else {
      page->setStatus(Status{false, qs(errorMessage(result.error()))});
    }
    page->setLoading(false);
  });
  if (asked) setLoading(true);
}

void PolicyView::askReload() {
  if (!hasUnsavedChanges()) {
    load();
    return;
  }
  // No second discard question is opened. discard_ becomes null again once the dialog deletes
  // itself on close.
  if (discard_) return;
  auto* dialog = new QMessageBox(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setIcon(QMessageBox::Warning);
  dialog->setTextFormat(Qt::PlainText);
  dialog->setText(QStringLiteral("Ungespeicherte Änderungen verwerfen?"));
  dialog->setInformativeText(
      QStringLiteral("Die Policy wird neu vom Server geladen und ersetzt den bearbeiteten Text."));
  QPushButton* discard = dialog->addButton(QStringLiteral("Verwerfen"), QMessageBox::DestructiveRole);
  QPushButton* cancel = dialog->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
  dialog->setDefaultButton(cancel);
  dialog->setEscapeButton(cancel);
  // Only "Verwerfen" loads; "Abbrechen" and Escape just close the box and keep the edited text.
  connect(discard, &QPushButton::clicked, this, &PolicyView::load);
  discard_ = dialog;
  dialog->show();
}

void PolicyView::check() {
  admin_ops::checkPolicy(model(), serverId(), utf8(editor_->toPlainText()),
                         [page = QPointer<PolicyView>(this)](bn::Result<void> result) {
                           if (!page) return;
                           // A check only sets the status. original_ and the unsaved state stay as
                           // they are, whatever the outcome.
                           page->setStatus(result.ok() ? Status{true, QStringLiteral("Policy ist gültig")}
                                                       : Status{false, qs(errorMessage(result.error()))});
                         });
}

void PolicyView::askSave() {
  // There is nothing to ask when the text matches the server copy, or when the confirmation is
  // already open.
  if (!hasUnsavedChanges() || confirm_) return;
  auto* dialog = new QMessageBox(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setIcon(QMessageBox::Warning);
  dialog->setTextFormat(Qt::PlainText);
  dialog->setText(QStringLiteral("Policy auf dem Server speichern?"));
  dialog->setInformativeText(QStringLiteral(
      "Fehlerhafte Regeln können Verbindungen sofort unterbrechen. Die Policy wird vorher geprüft."));
  QPushButton* confirm = dialog->addButton(QStringLiteral("Speichern"), QMessageBox::AcceptRole);
  dialog->addButton(QMessageBox::Cancel);
  dialog->setDefaultButton(confirm);
  connect(confirm, &QPushButton::clicked, this, &PolicyView::save);
  confirm_ = dialog;
  dialog->show();
}

void PolicyView::save() {
  // The text is taken once: the same text is checked and then stored, even
  // when the editor changes in between. A started save runs to its end.
  admin_ops::savePolicy(model(), serverId(), utf8(editor_->toPlainText()),
                        [page = QPointer<PolicyView>(this)](bn::Result<bn::HsPolicy> stored) {
                          if (!page) return;
                          // On failure the edited text and original_ are kept, so the page shows
                          // the error together with its unsaved changes.
                          if (!stored.ok()) {
                            page->setStatus(Status{false, qs(errorMessage(stored.error()))});
                            return;
                          }
                          // The policy the server returns becomes the new original_ and change
                          // time and is loaded into the editor.
                          page->applyServerPolicy(stored.value());
                          page->setStatus(Status{true, QStringLiteral("Gespeichert")});
                        });
}

} // namespace tdw::app
