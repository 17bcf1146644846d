#pragma once

// What the quick-connect panel's controller shares with the panel's
// content: the search text, the device moved to with the arrow keys (none:
// the first result), the action chosen with Tab (none: the default) and a
// counter of shows. Storing a field's present value notifies nobody.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "tidewell/enums.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class QuickConnectState final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QString& query() const { return query_; }
  const std::optional<std::string>& selected() const { return selected_; }
  const std::optional<bn::ConnectKind>& action() const { return action_; }
  std::int64_t generation() const { return generation_; }

  void setQuery(const QString& query);
  void setSelected(std::optional<std::string> key);
  void setAction(std::optional<bn::ConnectKind> action);

  // A fresh start for a new show: empty text, no selection, no chosen
  // action; the show counter always counts on.
  void reset();

 signals:
  void queryChanged();
  void selectedChanged();
  void actionChanged();
  void generationChanged();

 private:
  QString query_;
  std::optional<std::string> selected_;
  std::optional<bn::ConnectKind> action_;
  std::int64_t generation_ = 0;
};

} // namespace tdw::app
