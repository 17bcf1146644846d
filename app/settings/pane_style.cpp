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
namespace {

constexpr double kCaptionScale = 0.85;
constexpr double kCalloutScale = 0.93;

float alphaOf(Tone tone) {
  switch (tone) {
    case Tone::Primary: return 1.0f;
    case Tone::Secondary: return 0.62f;
    case Tone::Tertiary: return 0.42f;
  }
  return 1.0f;
}

} // namespace

void scaleFont(QWidget& widget, double factor, int weight) {
  QFont font = widget.font();
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(static_cast<int>(font.pixelSize() * factor + 0.5));
  }
  font.setWeight(static_cast<QFont::Weight>(weight));
  widget.setFont(font);
}

QColor toneColor(const QPalette& palette, Tone tone, QPalette::ColorRole text_role,
                 QPalette::ColorRole background_role) {
  // An opaque mix of text and background: rich text ignores a translucent
  // text colour.
  const QColor text = palette.color(QPalette::Active, text_role);
  const QColor back = palette.color(QPalette::Active, background_role);
  const float a = alphaOf(tone);
  return QColor::fromRgbF(text.redF() * a + back.redF() * (1 - a),
                          text.greenF() * a + back.greenF() * (1 - a),
                          text.blueF() * a + back.blueF() * (1 - a));
}

void tone(QLabel& label, Tone tone) {
  QPalette palette = label.palette();
  const QColor color = toneColor(palette, tone);
  // A label inside an item view draws with the Text role.
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label.setPalette(palette);
}

void caption(QLabel& label, Tone t) {
  scaleFont(label, kCaptionScale, QFont::Normal);
  tone(label, t);
}

void callout(QLabel& label, Tone t) {
  scaleFont(label, kCalloutScale, QFont::Normal);
  tone(label, t);
}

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
  if (field.text() != value) field.setText(value);
}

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

QFrame* addSection(QBoxLayout& layout, const QString& title) {
  if (!title.isEmpty()) {
    QLabel* header = style::plainLabel(title);
    scaleFont(*header, 1.0, QFont::DemiBold);
    header->setContentsMargins(2, 4, 0, 0);
    layout.addWidget(header);
  }
  auto* box = new QFrame;
  box->setFrameShape(QFrame::StyledPanel);
  box->setFrameShadow(QFrame::Plain);
  box->setAutoFillBackground(true);
  box->setBackgroundRole(QPalette::Base);
  layout.addWidget(box);
  return box;
}

} // namespace tdw::app::pane_style
