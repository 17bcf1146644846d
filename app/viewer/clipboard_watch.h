#pragma once

// A change count for the desktop clipboard, as the viewers compare it: it
// grows by one whenever the clipboard's content changes, whoever changed it.

#include <QObject>
#include <cstdint>

namespace tdw::app {

class ClipboardWatch final : public QObject {
  Q_OBJECT
 public:
  static ClipboardWatch& shared();
  std::int64_t changeCount() const { return count_; }

 private:
  ClipboardWatch();
  std::int64_t count_ = 0;
};

} // namespace tdw::app
