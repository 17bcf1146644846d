/*
 * Keeps the panel's shared fields. Each setter stores a value and emits its signal only when the
 * value really changes. reset clears all three fields and then always bumps the generation, so
 * listeners can tell a new show from an unchanged state.
 */
#include "tray/quick_connect_state.h"

namespace tdw::app {

void QuickConnectState::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
}

void QuickConnectState::setSelected(std::optional<std::string> key) {
  if (key == selected_) return;
  selected_ = std::move(key);
  emit selectedChanged();
}

void QuickConnectState::setAction(std::optional<bn::ConnectKind> action) {
  if (action == action_) return;
  action_ = action;
  emit actionChanged();
}

void QuickConnectState::reset() {
  setQuery(QString());
  setSelected(std::nullopt);
  setAction(std::nullopt);
  ++generation_;
  emit generationChanged();
}

} // namespace tdw::app
