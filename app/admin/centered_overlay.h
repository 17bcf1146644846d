#pragma once

// Keeps a widget centred over another one (a progress indicator or an empty
// state over a table), at its preferred size, following every resize.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tdw::app {

class CenteredOverlay final : public QObject {
  Q_OBJECT
 public:
  // `content` becomes a child of `over` and is hidden until shown.
  CenteredOverlay(QWidget* content, QWidget* over);

  void setVisible(bool visible);
  bool isVisible() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QPointer<QWidget> content_;
  QPointer<QWidget> over_;
};

// A busy indicator for CenteredOverlay.
QWidget* makeBusyIndicator();

} // namespace tdw::app
