/*
 * Builds the quick-connect card and keeps it in step with the shared state and the model. Every
 * change of text, selection, action, generation, snapshot or settings calls render. render
 * recomputes the ranked results, reuses or creates one row per device key and sets the list, the
 * empty label and the chip. Keys reach handleKey through the search field; they either change the
 * state, whose signals render again, or close the panel and hand a copy of the device to the
 * model.
 */
#include "tray/quick_connect_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/style.h"
#include "model/app_model.h"
#include "model/colors.h"
#include "model/connect_kinds.h"
#include "model/qt_text.h"
#include "model/recents.h"
#include "tray/quick_card.h"
#include "tray/quick_connect_parts.h"
#include "tray/quick_connect_rules.h"
#include "tray/quick_connect_state.h"
#include "tray/quick_row.h"
#include "tray/selection.h"
#include "tray/tray_style.h"

namespace tdw::app {
namespace {

// The card fills the 640-pixel panel width of panelGeometry minus the shadow room on both sides.
constexpr int kCardWidth = 640 - 2 * QuickCard::kShadowRoom;
constexpr int kBrandSymbol = 22;

// Strg+1 … Strg+5: SSH, VNC, RDP, Web, SFTP.
std::optional<bn::ConnectKind> digitAction(int key) {
  // Keys outside 1 to 5 give no action; 1 takes the first entry of kConnectKinds, so the mapping
  // follows that array's order.
  if (key < Qt::Key_1 || key > Qt::Key_5) return std::nullopt;
  return kConnectKinds[static_cast<std::size_t>(key - Qt::Key_1)];
}

} // namespace

QuickConnectView::QuickConnectView(AppModel& model, QuickConnectState& state, std::function<void()> close,
                                   bool rounded, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), close_(std::move(close)) {
  auto* outer = new QVBoxLayout(this);
  // A window that is not see-through gets no shadow margin around the card.
  const int room = rounded ? QuickCard::kShadowRoom : 0;
  outer->setContentsMargins(room, room, room, room);
  // The window takes exactly the layout's size, so hiding or shrinking the list shrinks the panel
  // too.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  card_ = new QuickCard(rounded, this);
  card_->setFixedWidth(kCardWidth);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeSearchBar());

  results_divider_ = tray_style::divider(card_);
  column->addWidget(results_divider_);
  list_ = new QScrollArea(card_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->viewport()->setAutoFillBackground(false);
  auto* rows = new QWidget;
  rows->setAutoFillBackground(false);
  rows_layout_ = new QVBoxLayout(rows);
  rows_layout_->setContentsMargins(6, 6, 6, 6);
  rows_layout_->setSpacing(2);
  // The stretch keeps the rows at the top; render puts it back after each rebuild.
  rows_layout_->addStretch(1);
  list_->setWidget(rows);
  column->addWidget(list_);

  no_result_ = new QLabel(QStringLiteral("Kein Gerät gefunden"), card_);
  no_result_->setAlignment(Qt::AlignCenter);
  no_result_->setMargin(18); // a frame's contents margins are reset when it is polished
  style::setTextColor(*no_result_, style::secondary(no_result_->palette()));
  column->addWidget(no_result_);

  column->addWidget(tray_style::divider(card_));
  column->addWidget(makeHints());
  outer->addWidget(card_);

  connect(&state_, &QuickConnectState::queryChanged, this, [this] {
    // Writes back only when the state changed from elsewhere, such as reset, so typing keeps its
    // cursor and no loop with textChanged arises.
    if (field_->text() != state_.query()) field_->setText(state_.query());
    // Typing starts again at the first result.
    state_.setSelected(std::nullopt);
    render();
  });
  connect(&state_, &QuickConnectState::selectedChanged, this, [this] {
    render();
    // Scrolls only for a selection moved to explicitly; the implicit first result is already at
    // the top.
    if (state_.selected()) scrollToSelection();
  });
  connect(&state_, &QuickConnectState::actionChanged, this, &QuickConnectView::render);
  // A new show: the recents may have changed since the last one.
  connect(&state_, &QuickConnectState::generationChanged, this, [this] {
    render();
    // Each new show puts focus back into the search field.
    field_->setFocus();
  });
  connect(&model_, &AppModel::snapshotChanged, this, &QuickConnectView::render);
  connect(&model_, &AppModel::settingsChanged, this, &QuickConnectView::render);
  // Initial sync for a state that already holds text before the view exists.
  field_->setText(state_.query());
  render();
}

void QuickConnectView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  field_->setFocus();
}

QWidget* QuickConnectView::makeSearchBar() {
  auto* bar = new QWidget(card_);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 14, 18, 14);
  row->setSpacing(12);
  auto* brand = new QLabel(bar);
  brand->setPixmap(style::tintedSymbol("point.3.connected.trianglepath.dotted", kBrandSymbol, colors::brand(),
                                       devicePixelRatioF()));
  brand->setFixedSize(kBrandSymbol, kBrandSymbol);
  row->addWidget(brand);

  field_ = new KeyField(bar);
  field_->setFont(style::bodyRelative(22));
  field_->setPlaceholderText(QStringLiteral("Verbinden mit …"));
  // Every key goes to handleKey first; its result tells the field whether to consume the key or
  // edit with it.
  field_->keyHandler = [this](const QKeyEvent& key) { return handleKey(key); };
  // Typing goes into the state; the field learns nothing back because the text already matches.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { state_.setQuery(text); });
  row->addWidget(field_, 1);

  chip_ = new ActionChip(bar);
  row->addWidget(chip_);
  return bar;
}

QWidget* QuickConnectView::makeHints() {
  auto* hints = new QWidget(card_);
  auto* row = new QHBoxLayout(hints);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(14);
  row->addWidget(new KeyHint(QStringLiteral("⏎"), QStringLiteral("Verbinden"), hints));
  row->addWidget(new KeyHint(QStringLiteral("Tab"), QStringLiteral("Aktion"), hints));
  row->addWidget(new KeyHint(QStringLiteral("Strg+1–5"), QStringLiteral("Aktion direkt"), hints));
  row->addWidget(new KeyHint(QStringLiteral("Strg+Umschalt+C"), QStringLiteral("IP kopieren"), hints));
  row->addStretch(1);
  row->addWidget(new KeyHint(QStringLiteral("Esc"), QStringLiteral("Schließen"), hints));
  return hints;
}

std::vector<const bn::Device*> QuickConnectView::results() const {
  // Recomputed on each call from the current snapshot and recents, never cached.
  return quickResults(model_.snapshot(), utf8(state_.query()), recents::list());
}

const bn::Device* QuickConnectView::selected() const { return effectiveSelection(results(), state_.selected()); }

bn::ConnectKind QuickConnectView::effectiveAction() const {
  return tdw::app::effectiveAction(state_.action(), selected(), model_.settings().default_action);
}

void QuickConnectView::go(const bn::Device* device, std::optional<bn::ConnectKind> kind) {
  if (!device) return;
  // The copy does not point into the snapshot, so the connect does not depend on the snapshot
  // after close_ has run.
  const bn::Device chosen = *device;
  if (close_) close_();
  model_.connect(chosen, kind);
}

void QuickConnectView::move(int delta) {
  const std::vector<const bn::Device*> rows = results();
  // With no results the selection is left as it is.
  if (rows.empty()) return;
  state_.setSelected(movedSelection(rows, state_.selected(), delta));
}

// Steps from the effective action, so the first Tab after a device default moves past that
// default, not past SSH.
void QuickConnectView::cycleAction() { state_.setAction(nextAction(effectiveAction())); }

KeyResult QuickConnectView::handleKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  switch (key.key()) {
  case Qt::Key_Return:
  // Only the action chosen with Tab is passed; with none, the model gets no action.
  case Qt::Key_Enter: go(selected(), state_.action()); return KeyResult::Consumed;
  case Qt::Key_Down: move(1); return KeyResult::Consumed;
  case Qt::Key_Up: move(-1); return KeyResult::Consumed;
  case Qt::Key_Escape:
    if (close_) close_();
    return KeyResult::Consumed;
  case Qt::Key_Tab: cycleAction(); return KeyResult::Consumed;
  case Qt::Key_C:
    // Strg+C copies only in an empty field or with Shift, so it stays a normal copy of typed text;
    // without a device or IPv4 address the key also falls back to editing.
    if (ctrl && (state_.query().isEmpty() || (mods & Qt::ShiftModifier)) && copyAddress()) {
      return KeyResult::Consumed;
    }
    return KeyResult::Edit;
  default: break;
  }
  if (ctrl) {
    if (const auto kind = digitAction(key.key())) {
      // Like go, but with the fixed action of the digit.
      connectWith(*kind);
      return KeyResult::Consumed;
    }
  }
  return KeyResult::Edit;
}

void QuickConnectView::connectWith(bn::ConnectKind kind) {
  const bn::Device* device = selected();
  if (!device) return;
  const bn::Device chosen = *device;
  if (close_) close_();
  model_.connect(chosen, kind);
}

bool QuickConnectView::copyAddress() {
  const bn::Device* device = selected();
  // Returning false leaves the key to the field as an edit.
  if (!device || !device->ipv4) return false;
  model_.copy(*device->ipv4, "IP von " + device->name);
  if (close_) close_();
  return true;
}

void QuickConnectView::render() {
  const std::vector<const bn::Device*> found = results();
  const bn::Device* chosen = effectiveSelection(found, state_.selected());

  std::vector<std::string> order;
  // `kept` collects the rows of the current results; what stays in rows_ after the loop belongs to
  // devices no longer found.
  std::map<std::string, QuickRow*> kept;
  for (const bn::Device* d : found) {
    QuickRow* row = nullptr;
    if (const auto it = rows_.find(d->key); it != rows_.end()) {
      row = it->second;
      rows_.erase(it);
      row->setDevice(*d);
    } else {
      // The click callback holds the key, not the pointer, and searches the current results. A
      // click after a snapshot change therefore uses fresh data, and does nothing if the device
      // has dropped out.
      row = new QuickRow(model_, *d, [this, key = d->key] {
        for (const bn::Device* r : results()) {
          if (r->key == key) return go(r, state_.action());
        }
      }, list_->widget());
    }
    row->setSelected(chosen && chosen->key == d->key);
    kept[d->key] = row;
    order.push_back(d->key);
  }
  for (auto& [key, row] : rows_) {
    // Hidden at once and destroyed later by the event loop, so a row whose own handler is still
    // running is not deleted under it.
    row->hide();
    row->deleteLater();
  }
  rows_ = std::move(kept);
  // The layout is rebuilt only when the order of keys changes; takeAt's items are deleted but the
  // row widgets stay with their parent.
  if (order != order_) {
    while (rows_layout_->count() > 0) delete rows_layout_->takeAt(0);
    for (const std::string& key : order) {
      rows_layout_->addWidget(rows_[key]);
      rows_[key]->show();
    }
    rows_layout_->addStretch(1);
    order_ = order;
  }

  const bool any = !found.empty();
  const bool typed = !state_.query().isEmpty();
  list_->setVisible(any);
  // The height follows the count even while the list is hidden.
  list_->setFixedHeight(resultListHeight(found.size()));
  // The empty label appears only for typed text; an empty text with no results shows just the
  // search bar.
  no_result_->setVisible(!any && typed);
  results_divider_->setVisible(any || typed);
  // The chip shows the effective action, drawn stronger only when it was chosen with Tab.
  chip_->setAction(effectiveAction(), state_.action().has_value());
}

void QuickConnectView::scrollToSelection() {
  // After the layout has placed a row that was just added.
  QTimer::singleShot(0, this, [this] {
    // The selection may have been cleared before the deferred call runs.
    if (!state_.selected()) return;
    if (QuickRow* target = row(*state_.selected())) list_->ensureWidgetVisible(target, 0, 0);
  });
}

QuickRow* QuickConnectView::row(const std::string& key) const {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : found->second;
}

// The keys in the order last laid out, which only a change of order updates.
std::vector<std::string> QuickConnectView::rowKeys() const { return order_; }

} // namespace tdw::app
