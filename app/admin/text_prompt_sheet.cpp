/*
 * Builds the one-line prompt on the common sheet frame. A single lambda sets the action button
 * from the trimmed field; it runs once at construction and again on each edit. commit trims again,
 * hands the text to on_commit_ when one is set, then accepts.
 */
#include "admin/text_prompt_sheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_text.h"
#include "admin/sheet_frame.h"

namespace tdw::app {

TextPromptSheet::TextPromptSheet(const QString& title, const QString& label, const QString& initial,
                                 const QString& action, std::function<void(const QString&)> on_commit,
                                 QWidget* parent)
    : QDialog(parent), on_commit_(std::move(on_commit)), field_(new QLineEdit(this)) {
  const admin::SheetFrame frame = admin::makeSheet(*this, title, 380);
  field_->setPlaceholderText(label);
  field_->setText(initial);
  frame.layout->addWidget(field_);
  action_ = admin::addButtonRow(*frame.layout, *this, action);
  auto update = [this] { action_->setEnabled(!admin::trimmedHorizontal(field_->text()).isEmpty()); };
  connect(field_, &QLineEdit::textChanged, this, update);
  connect(action_, &QPushButton::clicked, this, &TextPromptSheet::commit);
  update();
}

void TextPromptSheet::commit() {
  const QString text = admin::trimmedHorizontal(field_->text());
  // The check is repeated here instead of relying on the button's enabled state.
  if (text.isEmpty()) return;
  if (on_commit_) on_commit_(text);
  accept();
}

} // namespace tdw::app
