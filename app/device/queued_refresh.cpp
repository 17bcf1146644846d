/*
 * Starts an API refresh at once when the model is idle; otherwise a helper object parented to the
 * model waits for isRefreshingChanged and starts the refresh when refreshing stops.
 */
#include "device/queued_refresh.h"

#include <QObject>

#include "model/app_model.h"

namespace tdw::app {

void refreshWithApiWhenFree(AppModel& model, std::function<void()> done) {
  if (!model.isRefreshing()) {
    model.refresh(true, std::move(done));
    return;
  }
  auto* waiter = new QObject(&model);
  QObject::connect(&model, &AppModel::isRefreshingChanged, waiter, [&model, waiter, done = std::move(done)] {
    if (model.isRefreshing()) return; // another waiter went first
    waiter->deleteLater();
    // Disconnecting now, not at the deferred deletion, stops any further change signal from
    // reaching this waiter and starting a second refresh.
    QObject::disconnect(&model, nullptr, waiter, nullptr);
    model.refresh(true, done);
  });
}

} // namespace tdw::app
