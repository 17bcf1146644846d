#pragma once

// The text of a device row: the name (with a yellow star for a favourite)
// over a one-line subtitle in the secondary colour, both cut with "…" when
// the row is narrow.

#include <QWidget>

class QLabel;

namespace tdw::app {

class ElidedLabel;

class RowTitle final : public QWidget {
  Q_OBJECT
 public:
  // Sizes in points of a 13-point body text; the star in pixels.
  RowTitle(double name_points, double subtitle_points, int star_size, QWidget* parent = nullptr);

  void set(const QString& name, bool favorite, const QString& subtitle);
  QString name() const;
  QString subtitle() const;
  bool showsStar() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  int star_size_;
  ElidedLabel* name_;
  QLabel* star_;
  ElidedLabel* subtitle_;
};

} // namespace tdw::app
