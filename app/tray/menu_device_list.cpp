#include "tray/menu_device_list.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "model/app_model.h"
#include "model/qt_text.h"
#include "tray/menu_device_row.h"
#include "tray/menu_list_parts.h"

namespace tdw::app {

MenuDeviceList::MenuDeviceList(AppModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), scroll_(nullptr, "value") {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);

  content_ = new QWidget;
  content_->setAutoFillBackground(false);
  layout_ = new QVBoxLayout(content_);
  layout_->setContentsMargins(6, 6, 6, 6);
  layout_->setSpacing(1);
  layout_->addStretch(1);
  setWidget(content_);

  loading_ = new LoadingState(content_);
  empty_ = new EmptyState(content_);
  favorites_title_ = new SectionTitle(QStringLiteral("Favoriten"), content_);
  online_title_ = new SectionTitle(QStringLiteral("Online"), content_);
  offline_header_ = new OfflineHeader(content_);
  for (QWidget* part : std::initializer_list<QWidget*>{loading_, empty_, favorites_title_, online_title_,
                                                       offline_header_}) {
    part->hide();
  }
  connect(offline_header_, &QAbstractButton::clicked, this, [this] {
    if (onOfflineHeaderClicked) onOfflineHeaderClicked();
  });

  scroll_.setTargetObject(verticalScrollBar());
  scroll_.setDuration(120);
  scroll_.setEasingCurve(QEasingCurve::OutCubic);
}

void MenuDeviceList::setContent(const Content& content) {
  std::vector<QWidget*> order;
  std::set<std::string> shown;
  const auto addRows = [&](const std::vector<const bn::Device*>& devices) {
    for (const bn::Device* d : devices) {
      order.push_back(rowFor(*d, content.selected && *content.selected == d->key));
      shown.insert(d->key);
    }
  };
  const MenuSections& s = content.sections;
  if (content.loading) {
    order.push_back(loading_);
  } else if (s.empty()) {
    empty_->set(content.query.isEmpty() ? QStringLiteral("network.slash") : QStringLiteral("magnifyingglass"),
                emptyTitle(content.query), content.error);
    order.push_back(empty_);
  }
  if (!s.favorites.empty()) {
    order.push_back(favorites_title_);
    addRows(s.favorites);
  }
  if (!s.online.empty()) {
    online_title_->setCount(static_cast<int>(s.online.size()));
    order.push_back(online_title_);
    addRows(s.online);
  }
  if (!s.offline.empty()) {
    offline_header_->setCount(static_cast<int>(s.offline.size()));
    offline_header_->setExpanded(content.offline_rows);
    order.push_back(offline_header_);
    if (content.offline_rows) addRows(s.offline);
  }
  // Rows no longer shown go: a row shown again starts without hover.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (shown.count(it->first)) {
      ++it;
      continue;
    }
    it->second->hide();
    it->second->deleteLater();
    std::replace(order_.begin(), order_.end(), static_cast<QWidget*>(it->second), static_cast<QWidget*>(nullptr));
    it = rows_.erase(it);
  }
  arrange(order);
}

MenuDeviceRow* MenuDeviceList::rowFor(const bn::Device& device, bool selected) {
  MenuDeviceRow*& row = rows_[device.key];
  if (!row) {
    row = new MenuDeviceRow(model_, device, [this, key = device.key] {
      if (onRowClicked) onRowClicked(key);
    }, content_);
  } else {
    row->setDevice(device);
  }
  row->setSelected(selected);
  return row;
}

void MenuDeviceList::arrange(const std::vector<QWidget*>& order) {
  if (order == order_) return;
  const std::set<QWidget*> keep(order.begin(), order.end());
  for (QWidget* widget : order_) {
    // Rows that left were hidden and retired in show().
    if (!keep.count(widget) && (widget == loading_ || widget == empty_ || widget == favorites_title_ ||
                                widget == online_title_ || widget == offline_header_)) {
      widget->hide();
    }
  }
  while (layout_->count() > 0) delete layout_->takeAt(0);
  for (QWidget* widget : order) {
    layout_->addWidget(widget);
    widget->show();
  }
  layout_->addStretch(1);
  order_ = order;
}

void MenuDeviceList::scrollToRow(const std::string& key) {
  // After the layout has settled: a row just added has no place yet.
  pending_scroll_ = key;
  QTimer::singleShot(0, this, [this] {
    if (!pending_scroll_) return;
    const auto found = rows_.find(*pending_scroll_);
    pending_scroll_.reset();
    if (found == rows_.end() || found->second->isHidden()) return;
    const QWidget* target = found->second;
    QScrollBar* bar = verticalScrollBar();
    const int top = target->y();
    const int bottom = target->y() + target->height();
    const int view = viewport()->height();
    int value = bar->value();
    if (top < value) {
      value = top;
    } else if (bottom > value + view) {
      value = bottom - view;
    } else {
      return;
    }
    scroll_.stop();
    scroll_.setStartValue(bar->value());
    scroll_.setEndValue(std::clamp(value, bar->minimum(), bar->maximum()));
    scroll_.start();
  });
}

MenuDeviceRow* MenuDeviceList::row(const std::string& key) const {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : found->second;
}

std::vector<std::string> MenuDeviceList::shownItems() const {
  std::vector<std::string> items;
  for (QWidget* widget : order_) {
    if (auto* row = qobject_cast<MenuDeviceRow*>(widget)) {
      items.push_back(row->key());
    } else if (auto* title = qobject_cast<SectionTitle*>(widget)) {
      items.push_back(utf8(title->text()));
    } else if (auto* header = qobject_cast<OfflineHeader*>(widget)) {
      items.push_back(utf8(header->text()));
    } else if (widget == loading_) {
      items.push_back("loading");
    } else if (widget == empty_) {
      items.push_back("empty");
    }
  }
  return items;
}

bool MenuDeviceList::showsLoading() const { return !loading_->isHidden(); }

} // namespace tdw::app
