#pragma once

// The hot-key quick-connect panel's controller. (Stand-in until quick
// connect is built.)

#include <QString>
#include <QWidget>
#include <optional>

namespace tdw::app {

class QuickConnectController final {
 public:
  static QuickConnectController& shared();
  // Creates the panel on first use, places it under the pointer, resets its
  // state, sets the query when one is given and brings it to the front.
  void show(const std::optional<QString>& query = std::nullopt);
  // The panel, or null until it is first shown.
  QWidget* panel() const { return panel_; }

 private:
  QuickConnectController() = default;
  QWidget* panel_ = nullptr;
};

} // namespace tdw::app
