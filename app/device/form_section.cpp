/*
 * Builds a grouped form section: a column with an optional header row, a rounded card, and a
 * footer label once one is asked for. Each row is a widget on the card, stacked in rows_ and made
 * by makeRow from an optional leading label and a value layout. addRow and addWideRow wrap single
 * widgets in a margin-free box first. Each new label is recorded, and all labels are then fixed to
 * the widest width. The card draws its separators by walking its child widgets in order.
 */
#include "device/form_section.h"

#include <QPainter>
#include <algorithm>

#include "kit/rounded_panel.h"
#include "kit/style.h"

namespace tdw::app {
namespace {

// The row inset also sets where separators start and where the header and footer text begins.
constexpr int kRowSide = 12;
constexpr int kRowTopBottom = 6;
constexpr int kRowHeight = 32;

// The rounded card behind the rows, with a line between visible rows.
class Card final : public RoundedPanel {
 public:
  explicit Card(QWidget* parent) : RoundedPanel(8, parent) {
    setFill(QPalette::Base);
    setEdge(style::Role::Edge);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    RoundedPanel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(style::withAlpha(style::primary(palette()), 0.08), 1.0));
    QWidget* previous = nullptr;
    // children() lists the row widgets in the order they were created, which is the order they
    // were added to rows_. The rows_ layout is a child too, but qobject_cast<QWidget*> skips it.
    for (QObject* child : children()) {
      auto* row = qobject_cast<QWidget*>(child);
      if (!row || row->isHidden()) continue;
      // Every visible row but the first gets a line along its top edge, from the row inset to the
      // right edge. Hidden rows neither get a line nor count as the previous row.
      if (previous) painter.drawLine(kRowSide, row->y(), width() - 1, row->y());
      previous = row;
    }
  }
};

} // namespace

QLabel* footerLabel(const QString& text, QWidget* parent) {
  QLabel* label = style::plainLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(style::font(style::TextStyle::Caption));
  style::setTextColor(*label, style::secondary(label->palette()));
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // Expanding horizontally lets the wrapped text use the whole width the column gives it.
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent), card_(new Card(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // With an empty header no header row is built, and headerRow() returns null.
  if (!header.isEmpty()) {
    header_row_ = new QHBoxLayout;
    header_row_->setContentsMargins(kRowSide, 0, 4, 0);
    QLabel* title = style::plainLabel(header, this);
    QFont f = style::font(style::TextStyle::Caption, QFont::DemiBold);
    title->setFont(f);
    style::setTextColor(*title, style::secondary(title->palette()));
    header_row_->addWidget(title);
    header_row_->addStretch(1);
    column->addLayout(header_row_);
  }
  rows_ = new QVBoxLayout(card_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  column->addWidget(card_);
}

QWidget* FormSection::makeRow(const QString& label, QLayout* value) {
  auto* row = new QWidget(card_);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(kRowSide, kRowTopBottom, kRowSide, kRowTopBottom);
  line->setSpacing(10);
  // isNull, not isEmpty: wide rows pass a null QString and get no label, but an empty non-null
  // label still takes a place in the label column.
  if (!label.isNull()) {
    QLabel* title = style::plainLabel(label, row);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(title);
    labels_.push_back(title);
    // Realigning after each added label widens the earlier labels when a longer one arrives.
    alignLabels();
  }
  // Stretch 1 gives the value the width left after the label.
  line->addLayout(value, 1);
  row->setMinimumHeight(kRowHeight);
  rows_->addWidget(row);
  return row;
}

// The values of one section start at the same place: every label is as
// wide as the widest.
void FormSection::alignLabels() {
  int widest = 0;
  for (QLabel* label : labels_) widest = std::max(widest, label->sizeHint().width());
  for (QLabel* label : labels_) label->setFixedWidth(widest);
}

QWidget* FormSection::addRow(const QString& label, QWidget* value) {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(value);
  // A label used as a value is right-aligned, so it sits on the trailing side.
  if (auto* text = qobject_cast<QLabel*>(value)) text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return makeRow(label, box);
}

QWidget* FormSection::addRow(const QString& label, QLayout* value) { return makeRow(label, value); }

QWidget* FormSection::addWideRow(QWidget* content) {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(content);
  return makeRow(QString(), box);
}

QWidget* FormSection::addWideRow(QLayout* content) { return makeRow(QString(), content); }

QLabel* FormSection::setFooter(const QString& text) {
  // The footer label is made only once; later calls just replace its text.
  if (!footer_) {
    footer_ = footerLabel(text, this);
    footer_->setContentsMargins(kRowSide, 0, kRowSide, 0);
    layout()->addWidget(footer_);
  }
  footer_->setText(text);
  return footer_;
}

} // namespace tdw::app
