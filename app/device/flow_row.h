#pragma once

// A wrapping row: items left to right at their ideal sizes, a new line
// below the tallest item of the current one when an item that is not the
// first of its line would pass the right edge. `spacing` is the gap after
// every item in a line and between lines. The measuring and placing rules
// are pure functions; FlowRow is the same as a QLayout.

#include <QLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace tdw::app {

// The size the items need within the available width (none: unlimited).
// The width counts one trailing spacing per line, as the rule does.
QSizeF flowMeasure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing);
// The top-left corner of each item within the bounds.
std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing);

class FlowRow final : public QLayout {
 public:
  explicit FlowRow(double spacing, QWidget* parent = nullptr);
  ~FlowRow() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<QSizeF> itemSizes() const;

  double flow_spacing_;
  std::vector<QLayoutItem*> items_;
};

} // namespace tdw::app
