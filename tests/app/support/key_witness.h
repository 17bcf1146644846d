#pragma once

// A parent widget that records the key presses that reach it, so that a
// test sees which keys a child passed on. Modifier keys pressed on their
// own (as QTest sends them before a modified key) are left out.

#include <QKeyEvent>
#include <QWidget>
#include <vector>

namespace tdw::app::testing {

class KeyWitness final : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Meta) {
      keys.push_back(key);
    }
  }
};

} // namespace tdw::app::testing
