/*
 * Setters for the viewer state that store a value and emit its change signal only when the value
 * differs, so listeners react only to real changes.
 */
#include "viewer/vnc_view_state.h"

#include <utility>

namespace tdw::app {
namespace {

// Compares with operator==. For ViewerPhase a different alternative is always a change; the same
// alternative compares its fields, so setting an equal Disconnected twice emits once.
template <class T, class Signal>
void store(VncViewState* state, T& field, T value, Signal changed) {
  if (field == value) return;
  field = std::move(value);
  emit(state->*changed)();
}

} // namespace

void VncViewState::setPhase(ViewerPhase phase) { store(this, phase_, std::move(phase), &VncViewState::phaseChanged); }
void VncViewState::setHost(const QString& host) { store(this, host_, host, &VncViewState::hostChanged); }
void VncViewState::setUsername(const QString& username) {
  store(this, username_, username, &VncViewState::usernameChanged);
}
void VncViewState::setPassword(const QString& password) {
  store(this, password_, password, &VncViewState::passwordChanged);
}
void VncViewState::setSavePassword(bool save) {
  store(this, save_password_, save, &VncViewState::savePasswordChanged);
}
void VncViewState::setStats(const QString& stats) { store(this, stats_, stats, &VncViewState::statsChanged); }

} // namespace tdw::app
