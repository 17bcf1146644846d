/*
 * Builds a one-line value label, shortened in the middle, with an optional copy button beside it;
 * add() creates such a row and places it in a FormSection under its label.
 */
#include "device/copy_row.h"

#include <QHBoxLayout>

#include "kit/elided_label.h"
#include "device/form_section.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {

CopyRow::CopyRow(AppModel& model, const QString& label, const std::optional<QString>& value, bool mono,
                 QWidget* parent)
    : QWidget(parent), value_label_(new ElidedLabel(Qt::ElideMiddle, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  value_label_->setFont(mono ? style::monospace() : style::font(style::TextStyle::Body));
  // Without a value the label shows "–".
  value_label_->setFullText(value.value_or(QStringLiteral("–")));
  value_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(value_label_, 1);
  // The copy button exists only when there is a value, so copyButton() otherwise returns null.
  if (value) {
    copy_ = new QToolButton(this);
    copy_->setAutoRaise(true);
    copy_->setIcon(symbolIcon("doc.on.doc"));
    copy_->setIconSize(QSize(14, 14));
    copy_->setToolTip(label + QStringLiteral(" kopieren"));
    copy_->setCursor(Qt::PointingHandCursor);
    // The value is copied into the handler when the row is built, so later changes elsewhere do
    // not alter what is copied; the model is held by reference.
    connect(copy_, &QToolButton::clicked, this, [&model, label, text = *value] {
      model.copy(utf8(text), utf8(label));
    });
    row->addWidget(copy_);
  }
}

CopyRow* CopyRow::add(FormSection& section, AppModel& model, const QString& label,
                      const std::optional<QString>& value, bool mono) {
  // The row is created without a parent and is placed in the section by addRow.
  auto* row = new CopyRow(model, label, value, mono);
  section.addRow(label, row);
  return row;
}

} // namespace tdw::app
