/*
 * Helpers that give the settings panes a shared look: text sizes and colours from the kit's
 * styles, notes with code-styled commands, label-and-control rows, text fields, aligned form
 * labels and framed sections. Each one builds or restyles a widget and returns it or adds it to
 * the given layout; none of them keeps state between calls.
 */
#include "settings/pane_style.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>
#include <vector>

#include "kit/style.h"

namespace tdw::app::pane_style {

void tone(QLabel& label, style::Role role) {
  style::setTextColor(label, style::opaque(role, label.palette()));
}

void caption(QLabel& label, style::Role role) {
  style::scaleFont(label, style::scale(style::TextStyle::Footnote), QFont::Normal);
  tone(label, role);
}

void callout(QLabel& label, style::Role role) {
  style::scaleFont(label, style::scale(style::TextStyle::Subheadline), QFont::Normal);
  tone(label, role);
}

// Splitting at backticks puts command text at odd indexes. "run `a b` now" gives "run ", "a b" and
// " now", and the middle part becomes <code>a&nbsp;b</code>. An unmatched backtick turns
// everything after it into code. Each part is escaped before tags are added, so < and & appear
// literally.
QString noteMarkup(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('`'));
  QString markup;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString part = parts[i].toHtmlEscaped();
    part.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Odd parts lie between backticks; a command keeps its spaces together.
    if (i % 2 == 1) {
      part.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
      markup += QStringLiteral("<code>") + part + QStringLiteral("</code>");
    } else {
      markup += part;
    }
  }
  return markup;
}

QLabel* note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(noteMarkup(text));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  caption(*label);
  return label;
}

QHBoxLayout* row(const QString& label, QWidget* control) {
  auto* layout = new QHBoxLayout;
  QLabel* text = style::plainLabel(label);
  // The buddy lets the label's mnemonic move focus to the control.
  text->setBuddy(control);
  layout->addWidget(text);
  layout->addStretch(1);
  layout->addWidget(control);
  return layout;
}

QLineEdit* textField(const char* name, const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setObjectName(QLatin1String(name));
  field->setPlaceholderText(placeholder);
  return field;
}

void showText(QLineEdit& field, const std::string& text) {
  const QString value = QString::fromStdString(text);
  // Comparing first avoids setText, which would reset the cursor and the undo history while the
  // user is typing.
  if (field.text() != value) field.setText(value);
}

// Only rows whose label is a widget count. The largest size-hint width across all the forms
// becomes every label's minimum width.
void alignLabelColumns(std::initializer_list<QFormLayout*> forms) {
  std::vector<QWidget*> labels;
  int width = 0;
  for (QFormLayout* form : forms) {
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
      if (!item || !item->widget()) continue;
      labels.push_back(item->widget());
      width = std::max(width, item->widget()->sizeHint().width());
    }
  }
  for (QWidget* label : labels) label->setMinimumWidth(width);
}

// An empty title adds no header, so the box follows straight after the previous item.
QFrame* addSection(QBoxLayout& layout, const QString& title) {
  if (!title.isEmpty()) {
    QLabel* header = style::plainLabel(title);
    style::scaleFont(*header, 1.0, QFont::DemiBold);
    header->setContentsMargins(2, 4, 0, 0);
    layout.addWidget(header);
  }
  auto* box = new QFrame;
  box->setFrameShape(QFrame::StyledPanel);
  box->setFrameShadow(QFrame::Plain);
  box->setAutoFillBackground(true);
  // The box fills its background with the palette's Base colour instead of the window colour.
  box->setBackgroundRole(QPalette::Base);
  layout.addWidget(box);
  return box;
}

} // namespace tdw::app::pane_style
