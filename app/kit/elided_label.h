#pragma once

// A plain-text label that shortens its text with "…" (at the end, in the
// middle or at the start) to the width it is given. By default it shows
// one line; with a line limit it wraps (between words where it can, else
// anywhere) onto at most that many lines and shortens the last one. Its
// size hint is the whole text on one line, so layouts give it room when
// they have it; it can shrink to a few characters.

#include <QLabel>

namespace tdw::app {

class ElidedLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  // At most `lines` lines (1 or more).
  void setLineLimit(int lines);
  // While the text is shortened, the whole text is the tooltip.
  void setToolTipWhenElided(bool on);
  bool isElided() const { return elided_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The text as shown at `width`: wrapped lines joined by line breaks, the
  // last one shortened when the text needs more lines than allowed; tells
  // how many lines it takes and whether it was shortened.
  QString shownText(int width, int* lines = nullptr, bool* elided = nullptr) const;
  void elide();

  Qt::TextElideMode mode_;
  QString full_;
  int line_limit_ = 1;
  bool tool_tip_when_elided_ = false;
  bool elided_ = false;
};

} // namespace tdw::app
