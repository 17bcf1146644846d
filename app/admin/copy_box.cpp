/*
 * Shows a title above selectable, wrapping monospace text, with a copy button beside the text
 * inside a rounded tinted panel. The title and text labels are the only state: setContent replaces
 * both, and the copy handler reads them back at click time. A later setContent therefore changes
 * both what is copied and how it is labelled.
 */
#include "admin/copy_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/admin_style.h"
#include "kit/rounded_panel.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
CopyBox::CopyBox(AppModel& model, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(new QLabel(this)),
      text_(new QLabel),
      copy_(new QToolButton) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(style::font(style::TextStyle::Footnote));
  style::setTextColor(*title_, style::secondary(title_->palette()));
  layout->addWidget(title_);

  // The faintly tinted, rounded background of the text row.
  auto* panel = new RoundedPanel(8, this);
  panel->setFill(style::Role::Tint);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(10, 10, 10, 10);
  row->setAlignment(Qt::AlignTop);
  text_->setParent(panel);
  text_->setTextFormat(Qt::PlainText);
  text_->setFont(style::monospace(12.0 / 13.0));
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Expanding width together with word wrap lets a long key break over several lines inside the
  // panel instead of widening the box.
  text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(text_, 1, Qt::AlignTop);
  copy_->setParent(panel);
  copy_->setAutoRaise(true);
  copy_->setIcon(symbolIcon("doc.on.doc"));
  copy_->setToolTip(QStringLiteral("Kopieren"));
  copy_->setAccessibleName(QStringLiteral("Kopieren"));
  row->addWidget(copy_, 0, Qt::AlignTop);
  layout->addWidget(panel);

  connect(copy_, &QToolButton::clicked, this, [this] {
    // The check is case-sensitive on the current title: "Neuer API-Key" sends the label "Key",
    // while a title with only "key" or no such word sends "Befehl".
    const bool is_key = title_->text().contains(QStringLiteral("Key"), Qt::CaseSensitive);
    model_.copy(utf8(text_->text()), is_key ? "Key" : "Befehl");
  });
  // Called last, once every label exists, so the first title and text take the same path as later
  // updates.
  setContent(title, text);
}

void CopyBox::setContent(const QString& title, const QString& text) {
  title_->setText(title);
  text_->setText(text);
}

QString CopyBox::title() const { return title_->text(); }
QString CopyBox::text() const { return text_->text(); }

} // namespace tdw::app
