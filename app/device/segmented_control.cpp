/*
 * Draws a row of segments on a faint rounded track, the chosen one as a raised face with a
 * demi-bold label, and turns clicks and Left/Right keys into choices. segmentRect is the one
 * source of geometry: painting, label shortening and hit testing all ask it, so they agree.
 * setLabels and setCurrentIndex change the state without a signal; only choose, reached from mouse
 * and key events, emits activated.
 */
#include "device/segmented_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "kit/style.h"

namespace tdw::app {
namespace {

// Gap between the track's edge and the segments; the track's corner radius is kRadius + kInset, so
// it stays concentric with a chosen segment's corners.
constexpr int kInset = 2;
constexpr double kRadius = 6.0;

} // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setLabels(labels);
}

void SegmentedControl::setLabels(const QStringList& labels) {
  labels_ = labels;
  // Keeps the choice within the new labels: with three labels and current 5 it becomes 2, and a
  // fresh control (current -1) starts on 0; an empty list gives -1, nothing chosen.
  current_ = labels_.isEmpty() ? -1 : std::clamp(current_, 0, static_cast<int>(labels_.size()) - 1);
  updateGeometry();
  update();
}

void SegmentedControl::setCurrentIndex(int index) {
  // Out-of-range and unchanged indices are ignored, and nothing is repainted for them.
  if (index < 0 || index >= labels_.size() || index == current_) return;
  current_ = index;
  update();
}

QRect SegmentedControl::segmentRect(int index) const {
  if (labels_.isEmpty() || index < 0 || index >= labels_.size()) return {};
  // Each segment is as wide as its label (as drawn when chosen) plus an
  // equal share of the free room; without free room each gets its label's
  // share of the width.
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(bold);
  const int n = static_cast<int>(labels_.size());
  const int inner = width() - 2 * kInset;
  int text_total = 0;
  for (const QString& label : labels_) text_total += metrics.horizontalAdvance(label);
  // Example: inner 200 with labels 30 and 50 wide leaves 120 free, 60 per segment, so edge(1) = 2
  // + 30 + 60 = 92 and edge(2) = 2 + 80 + 120 = 202, the right inset.
  const auto edge = [&](int i) { // right edge of segment i - 1
    int texts = 0;
    for (int k = 0; k < i; ++k) texts += metrics.horizontalAdvance(labels_[k]);
    // All labels empty: the width is split into equal slots.
    if (text_total <= 0) return kInset + inner * i / n;
    // Text wider than the room: edges split the room in proportion to the label widths; the long
    // long keeps inner × texts from overflowing int.
    if (text_total >= inner) return kInset + static_cast<int>(static_cast<long long>(inner) * texts / text_total);
    return kInset + texts + (inner - text_total) * i / n;
  };
  const int left = edge(index);
  // Each segment ends where the next begins, so the slots tile the inner width without gaps or
  // overlap.
  return {left, kInset, edge(index + 1) - left, height() - 2 * kInset};
}

QSize SegmentedControl::sizeHint() const {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const QString& label : labels_) widest = std::max(widest, metrics.horizontalAdvance(label));
  // Preferred size gives every segment the widest label's width plus 20 px, so at that width the
  // segments come out equal.
  return {static_cast<int>(labels_.size()) * (widest + 20) + 2 * kInset, metrics.height() + 8 + 2 * kInset};
}

QSize SegmentedControl::minimumSizeHint() const {
  QFont bold = font();
  bold.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(bold);
  int texts = 0;
  for (const QString& label : labels_) texts += metrics.horizontalAdvance(label);
  // Minimum: the demi-bold label widths plus 4 px each, so even at this width every label fits its
  // slot and is shown whole.
  return {texts + static_cast<int>(labels_.size()) * 4 + 2 * kInset, sizeHint().height()};
}

void SegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor primary = style::primary(palette());
  painter.setPen(Qt::NoPen);
  painter.setBrush(style::withAlpha(primary, 0.08));
  // The track under all segments, tinted with 8% of the primary colour.
  painter.drawRoundedRect(QRectF(rect()), kRadius + kInset, kRadius + kInset);

  for (int i = 0; i < labels_.size(); ++i) {
    const QRect segment = segmentRect(i);
    if (i == current_) {
      QColor face = palette().color(QPalette::Base);
      if (!isEnabled()) face = style::withAlpha(face, 0.6);
      painter.setPen(QPen(style::withAlpha(primary, 0.12), 1.0));
      painter.setBrush(face);
      painter.drawRoundedRect(QRectF(segment).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
      // The focus ring sits on the chosen segment, one pixel inside its edge, since the arrow keys
      // move that choice.
      if (hasFocus()) {
        painter.setPen(QPen(style::withAlpha(style::accent(palette()), 0.8), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(segment).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
      }
    } else if (i > 0 && i - 1 != current_) {
      painter.setPen(QPen(style::withAlpha(primary, 0.15), 1.0));
      const double x = segment.left() + 0.5;
      painter.drawLine(QPointF(x, segment.top() + 5), QPointF(x, segment.bottom() - 4));
    }
    QFont f = font();
    if (i == current_) f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(isEnabled() ? primary : style::secondary(palette()));
    painter.drawText(segment, Qt::AlignCenter | Qt::TextSingleLine, shownLabel(i));
  }
}

QString SegmentedControl::shownLabel(int index) const {
  if (index < 0 || index >= labels_.size()) return {};
  QFont f = font();
  if (index == current_) f.setWeight(QFont::DemiBold);
  const QFontMetrics metrics(f);
  const int room = segmentRect(index).width();
  // A label that fits its segment is shown whole even where the segment
  // leaves it no margin; only a label wider than its segment is cut.
  if (metrics.horizontalAdvance(labels_[index]) <= room) return labels_[index];
  // Six pixels less than the room, so a cut label keeps a small margin from the segment's edges.
  return metrics.elidedText(labels_[index], Qt::ElideRight, room - 6);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < labels_.size(); ++i) {
    // Hits are tested against segmentRect, so the inset border around the segments chooses
    // nothing.
    if (segmentRect(i).contains(event->position().toPoint())) {
      choose(i);
      return;
    }
  }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) {
    // choose ignores out-of-range indices, so Left on the first segment and Right on the last do
    // nothing.
    choose(current_ - 1);
  } else if (event->key() == Qt::Key_Right) {
    choose(current_ + 1);
  } else {
    // Other keys go to QWidget's handler, which ignores them so they can reach the parent.
    QWidget::keyPressEvent(event);
  }
}

void SegmentedControl::choose(int index) {
  if (index < 0 || index >= labels_.size() || index == current_) return;
  current_ = index;
  update();
  // Emitted after current_ is set, so a handler reading currentIndex already sees the new choice.
  emit activated(index);
}

} // namespace tdw::app
