/*
 * Virtual list of headers, states and device rows. setContent flattens the sections into Items: a
 * widget part, or a device key with a precomputed top and height. placeVisible then shows only the
 * items inside the viewport plus kOverscan. Device rows are made on demand in rowFor, kept in
 * rows_ by key, and deleted only when the model no longer knows the device. scrollToRow defers to
 * the next event-loop turn and animates the scroll bar's value with scroll_.
 */
#include "tray/menu_device_list.h"

#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <set>

#include "model/app_model.h"
#include "model/qt_text.h"
#include "tray/menu_device_row.h"
#include "tray/menu_list_parts.h"

namespace tdw::app {
namespace {

constexpr int kInset = 6;   // around the items
constexpr int kSpacing = 1; // between two items
// Rows made beyond the visible area, so that a small scroll shows made rows.
constexpr int kOverscan = 200;

} // namespace

MenuDeviceList::MenuDeviceList(AppModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), scroll_(nullptr, "value") {
  setFrameShape(QFrame::NoFrame);
  // With a resizable widget, content_'s minimum height set in setContent becomes the scroll range.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);

  content_ = new QWidget;
  content_->setAutoFillBackground(false);
  setWidget(content_);

  loading_ = new LoadingState(content_);
  empty_ = new EmptyState(content_);
  favorites_title_ = new SectionTitle(QStringLiteral("Favoriten"), content_);
  online_title_ = new SectionTitle(QStringLiteral("Online"), content_);
  offline_header_ = new OfflineHeader(content_);
  // Every part starts hidden; only placeVisible shows one, and only when it is listed and in
  // range.
  for (QWidget* part : std::initializer_list<QWidget*>{loading_, empty_, favorites_title_, online_title_,
                                                       offline_header_}) {
    part->hide();
  }
  connect(offline_header_, &QAbstractButton::clicked, this, [this] {
    if (onOfflineHeaderClicked) onOfflineHeaderClicked();
  });
  // Each scroll step re-places items, so rows coming into range are made and shown.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MenuDeviceList::placeVisible);

  scroll_.setTargetObject(verticalScrollBar());
  scroll_.setDuration(120);
  scroll_.setEasingCurve(QEasingCurve::OutCubic);
}

void MenuDeviceList::setContent(const Content& content) {
  std::vector<Item> items;
  std::set<std::string> listed;
  // Parts carry no key; their height is measured later at the current width.
  const auto addPart = [&items](QWidget* part) { items.push_back({part, {}, false, 0, 0}); };
  const auto addRows = [&](const std::vector<const bn::Device*>& devices) {
    for (const bn::Device* d : devices) {
      items.push_back({nullptr, d->key, content.selected && *content.selected == d->key, 0, rowHeight(*d)});
      listed.insert(d->key);
      // A row already made shows the new state at once, in view or not.
      if (const auto made = rows_.find(d->key); made != rows_.end()) made->second->setDevice(*d);
    }
  };
  const MenuSections& s = content.sections;
  // Loading takes precedence. The empty state appears only when not loading and no section has
  // devices; it shows network.slash for no query and magnifyingglass for one.
  if (content.loading) {
    addPart(loading_);
  } else if (s.empty()) {
    empty_->set(content.query.isEmpty() ? QStringLiteral("network.slash") : QStringLiteral("magnifyingglass"),
                emptyTitle(content.query), content.error);
    addPart(empty_);
  }
  if (!s.favorites.empty()) {
    addPart(favorites_title_);
    addRows(s.favorites);
  }
  if (!s.online.empty()) {
    online_title_->setCount(static_cast<int>(s.online.size()));
    addPart(online_title_);
    addRows(s.online);
  }
  if (!s.offline.empty()) {
    offline_header_->setCount(static_cast<int>(s.offline.size()));
    offline_header_->setExpanded(content.offline_rows);
    addPart(offline_header_);
    // The offline header is listed whenever offline devices exist; their rows only when it is
    // expanded.
    if (content.offline_rows) addRows(s.offline);
  }

  // Rows of devices gone from the snapshot go; the others wait, hidden
  // when out of the list, for their device to be listed again.
  for (auto it = rows_.begin(); it != rows_.end();) {
    // A row is kept while it is listed or the model still knows its device, so collapsing offline
    // rows or a query that hides a device does not destroy its row.
    if (listed.count(it->first) || model_.device(it->first)) {
      ++it;
      continue;
    }
    it->second->hide();
    // deleteLater rather than delete: setContent can run inside a row's own click (action →
    // onRowClicked → select → render), and that row must outlive the handler.
    it->second->deleteLater();
    it = rows_.erase(it);
  }

  const int width = std::max(0, viewport()->width() - 2 * kInset);
  int top = kInset;
  for (Item& item : items) {
    // A part with height-for-width gets the height for this width; the others fall back to their
    // size hint.
    if (item.part) item.height = item.part->heightForWidth(width) > 0 ? item.part->heightForWidth(width)
                                                                      : item.part->sizeHint().height();
    item.top = top;
    top += item.height + kSpacing;
  }
  // Example: items of heights 20 and 50 get tops 6 and 27, top ends at 78, and the total is 78 − 1
  // + 6 = 83, one inset below the last item's bottom at 77.
  const int total = items.empty() ? 0 : top - kSpacing + kInset;
  items_ = std::move(items);
  content_->setMinimumHeight(total);
  placeVisible();
}

int MenuDeviceList::rowHeight(const bn::Device& sample) {
  // Every row has the same height: two lines of text or the buttons.
  if (row_height_ == 0) row_height_ = MenuDeviceRow(model_, sample, {}).sizeHint().height();
  return row_height_;
}

MenuDeviceRow* MenuDeviceList::rowFor(const std::string& key) {
  if (const auto made = rows_.find(key); made != rows_.end()) return made->second;
  const bn::Device* device = model_.device(key);
  // A key the model no longer knows gives null, and placeVisible skips that item.
  if (!device) return nullptr;
  // The key is captured by value, so the callback stays valid after the Item list is replaced.
  auto* row = new MenuDeviceRow(model_, *device, [this, key] {
    if (onRowClicked) onRowClicked(key);
  }, content_);
  rows_[key] = row;
  return row;
}

void MenuDeviceList::placeVisible() {
  const int from = verticalScrollBar()->value() - kOverscan;
  const int to = verticalScrollBar()->value() + viewport()->height() + kOverscan;
  const int width = std::max(0, viewport()->width() - 2 * kInset);
  std::set<QWidget*> placed;
  for (const Item& item : items_) {
    // Example: scroll value 300 and viewport 400 give the range 100 to 900; an item is skipped
    // only when it ends above 100 or starts below 900.
    if (item.top + item.height < from || item.top > to) continue;
    QWidget* widget = item.part;
    if (!widget) {
      MenuDeviceRow* row = rowFor(item.key);
      if (!row) continue;
      // The selection flag reaches only placed rows; all the others are cleared below.
      row->setSelected(item.selected);
      widget = row;
    }
    widget->setGeometry(kInset, item.top, width, item.height);
    widget->show();
    placed.insert(widget);
  }
  for (QWidget* part : std::initializer_list<QWidget*>{loading_, empty_, favorites_title_, online_title_,
                                                       offline_header_}) {
    if (!placed.count(part)) part->hide();
  }
  for (auto& [key, row] : rows_) {
    if (placed.count(row)) continue;
    row->hide();
    // Clearing the flag on hidden rows means a row placed later never shows a stale highlight.
    row->setSelected(false);
  }
}

void MenuDeviceList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeVisible();
}

void MenuDeviceList::scrollToRow(const std::string& key) {
  // Once the scroll bar knows the list's new length.
  pending_scroll_ = key;
  // Several calls before the timer fires scroll only to the last key. The first callback to run
  // uses it and resets it, so the later ones find nothing.
  QTimer::singleShot(0, this, [this] {
    if (pending_scroll_) scrollNow(*pending_scroll_);
    pending_scroll_.reset();
  });
}

void MenuDeviceList::scrollNow(const std::string& key) {
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [&key](const Item& item) { return !item.part && item.key == key; });
  if (found == items_.end()) return;
  QScrollBar* bar = verticalScrollBar();
  const int view = viewport()->height();
  int value = bar->value();
  // Scrolls as little as possible: a row above the view aligns to the top, a row below aligns to
  // the bottom, and one already in view stays put. Example: top 500, height 40, view 400, value 0
  // gives 140.
  if (found->top < value) {
    value = found->top;
  } else if (found->top + found->height > value + view) {
    value = found->top + found->height - view;
  } else {
    return;
  }
  // A running animation is stopped and restarted from the bar's current value, so quick key
  // presses chain smoothly.
  scroll_.stop();
  scroll_.setStartValue(bar->value());
  scroll_.setEndValue(std::clamp(value, bar->minimum(), bar->maximum()));
  scroll_.start();
}

MenuDeviceRow* MenuDeviceList::row(const std::string& key) const {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : found->second;
}

// One string per listed item, in order: the key for a device row, the text for a title or the
// offline header, and "loading" or "empty" for the states.
std::vector<std::string> MenuDeviceList::shownItems() const {
  std::vector<std::string> shown;
  for (const Item& item : items_) {
    if (!item.part) {
      shown.push_back(item.key);
    } else if (auto* title = qobject_cast<SectionTitle*>(item.part)) {
      shown.push_back(utf8(title->text()));
    } else if (auto* header = qobject_cast<OfflineHeader*>(item.part)) {
      shown.push_back(utf8(header->text()));
    } else if (item.part == loading_) {
      shown.push_back("loading");
    } else if (item.part == empty_) {
      shown.push_back("empty");
    }
  }
  return shown;
}

} // namespace tdw::app
