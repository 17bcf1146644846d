#pragma once

// A borderless search field whose owner sees every key press first,
// Tab included. The owner's handler decides per press: consumed (the press
// ends here), passed on (the field leaves it to its parents), or left to
// the field's own editing.

#include <QLineEdit>
#include <functional>

class QKeyEvent;

namespace tdw::app {

enum class KeyResult { Consumed, PassOn, Edit };

class KeyField final : public QLineEdit {
  Q_OBJECT
 public:
  explicit KeyField(QWidget* parent = nullptr);

  std::function<KeyResult(const QKeyEvent&)> keyHandler;

 protected:
  bool event(QEvent* event) override;
};

} // namespace tdw::app
