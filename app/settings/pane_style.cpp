#include "settings/pane_style.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPalette>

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

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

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

void tone(QLabel& label, Tone tone) {
  QPalette palette = label.palette();
  QColor color = palette.color(QPalette::Active, QPalette::WindowText);
  color.setAlphaF(alphaOf(tone));
  palette.setColor(QPalette::WindowText, color);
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
  QLabel* text = plainLabel(label);
  text->setBuddy(control);
  layout->addWidget(text);
  layout->addStretch(1);
  layout->addWidget(control);
  return layout;
}

QFrame* addSection(QBoxLayout& layout, const QString& title) {
  if (!title.isEmpty()) {
    QLabel* header = plainLabel(title);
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
