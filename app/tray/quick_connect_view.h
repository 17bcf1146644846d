#pragma once

// The quick-connect panel's content: a card with a large search field, the
// chip naming the action of Return, the ranked results and a line of key
// hints. Return (or a click) connects, the arrow keys move, Tab steps the
// action, Strg+1–5 connect with a fixed action, Strg+Umschalt+C (Strg+C in
// an empty field) copies the IPv4 address, Escape closes. The search text,
// the selection and the chosen action live in the shared state.

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/snapshot.h"
#include "tray/key_field.h"

class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tdw::app {

namespace bn = tdw::bindings;
class ActionChip;
class AppModel;
class QuickCard;
class QuickConnectState;
class QuickRow;

class QuickConnectView final : public QWidget {
  Q_OBJECT
 public:
  // `rounded`: the window around the card is see-through (see QuickCard).
  QuickConnectView(AppModel& model, QuickConnectState& state, std::function<void()> close, bool rounded,
                   QWidget* parent = nullptr);

  // The ranked results and the effective selection, from the current
  // snapshot (pointers valid until it changes).
  std::vector<const bn::Device*> results() const;
  const bn::Device* selected() const;
  bn::ConnectKind effectiveAction() const;

  // Closes the panel and connects the device (nothing without a device).
  void go(const bn::Device* device, std::optional<bn::ConnectKind> kind);
  void move(int delta);
  void cycleAction();

  // ---- parts, for tests
  KeyField* searchField() const { return field_; }
  ActionChip* actionChip() const { return chip_; }
  QScrollArea* resultList() const { return list_; }
  QLabel* noResultLabel() const { return no_result_; }
  QuickRow* row(const std::string& key) const;
  std::vector<std::string> rowKeys() const;
  QuickCard* card() const { return card_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeSearchBar();
  QWidget* makeHints();
  KeyResult handleKey(const QKeyEvent& key);
  void connectWith(bn::ConnectKind kind);
  bool copyAddress();
  void render();
  void scrollToSelection();

  AppModel& model_;
  QuickConnectState& state_;
  std::function<void()> close_;

  QuickCard* card_;
  KeyField* field_;
  ActionChip* chip_;
  QWidget* results_divider_;
  QScrollArea* list_;
  QVBoxLayout* rows_layout_;
  QLabel* no_result_;
  std::map<std::string, QuickRow*> rows_;
  std::vector<std::string> order_;
};

} // namespace tdw::app
