#include "tray/key_field.h"

#include <QKeyEvent>

namespace tdw::app {

KeyField::KeyField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // No background of its own: it sits on its owner's rounded field.
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::transparent);
  setPalette(p);
}

bool KeyField::event(QEvent* event) {
  // Handled here rather than in keyPressEvent so that Tab reaches the owner
  // before it would move the focus.
  if (event->type() == QEvent::KeyPress && keyHandler) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (keyHandler(*key)) {
    case KeyResult::Consumed: key->accept(); return true;
    case KeyResult::PassOn: key->ignore(); return false;
    case KeyResult::Edit: break;
    }
  }
  return QLineEdit::event(event);
}

} // namespace tdw::app
