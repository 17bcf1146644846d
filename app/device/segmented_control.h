#pragma once

// A row of mutually exclusive segments, each as wide as its label plus an
// equal share of the free room, one of them chosen.
// `activated` reports a choice made by the user (click, arrow keys);
// setCurrentIndex changes the choice without it.

#include <QStringList>
#include <QWidget>

namespace tdw::app {

class SegmentedControl final : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedControl(const QStringList& labels = {}, QWidget* parent = nullptr);

  void setLabels(const QStringList& labels);
  const QStringList& labels() const { return labels_; }
  int currentIndex() const { return current_; }
  void setCurrentIndex(int index);
  QRect segmentRect(int index) const;
  // The label as drawn: cut with an ellipsis only where it is wider than its segment.
  QString shownLabel(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void choose(int index);

  QStringList labels_;
  int current_ = -1;
};

} // namespace tdw::app
