/*
 * Shows the sidebar as a one-column QTreeWidget of sections, groups and rows, kept up to date in
 * place from sidebarSections. On every snapshotChanged, rebuild reconciles the top-level items
 * with matchChildren by kind and id, and updateSection, updateGroup and updateRow then change only
 * the text, icons and counts that differ. The selection is mirrored both ways: takeUserSelection
 * hands a clicked row's SidebarItem to the model, and showSelection highlights the row for
 * model.sidebar(). syncing_ stays set while the view itself changes the selection, so those
 * changes are not sent back to the model. The Delegate draws row counts, read from kCountRole, at
 * each row's right edge.
 */
#include "main_window/sidebar_view.h"

#include <QApplication>
#include <QTreeWidgetItemIterator>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "kit/style.h"
#include "main_window/server_header.h"
#include "main_window/sidebar_footer.h"
#include "main_window/sidebar_sections.h"
#include "model/app_model.h"
#include "model/colors.h"

namespace tdw::app {
namespace {

constexpr int kIconSize = 16;
constexpr int kRowHeight = 26;
// Space in pixels kept on each side of a count; the count's text is drawn inset by this from the
// right edge.
constexpr int kCountMargin = 8;

// The same font is used to measure the count and to draw it, so the space kept for it matches what
// is painted.
QFont countFont() { return style::font(style::TextStyle::Caption); }

QColor tintColor(SidebarTint tint, const QPalette& palette) {
  switch (tint) {
  case SidebarTint::Online: return colors::online(palette);
  case SidebarTint::Yellow: return style::named(style::Named::Yellow, palette);
  case SidebarTint::Accent: break;
  }
  // Accent, and any tint not handled above, falls back to the palette's accent colour.
  return style::accent(palette);
}

QPixmap rowImage(const std::string& symbol, SidebarTint tint, const QColor& color, qreal ratio) {
  // The canvas is sized in device pixels and then tagged with the ratio, so it stays 16 logical
  // pixels yet sharp on high-DPI screens.
  QPixmap canvas(QSize(kIconSize, kIconSize) * ratio);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  // Online rows ignore their symbol and get an 8 pixel dot centred in the 16 pixel square (from 4
  // to 12).
  if (tint == SidebarTint::Online) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, 8, 8));
  } else {
    const QPixmap image = style::tintedSymbol(symbol, kIconSize, color, ratio);
    // A symbol that cannot be loaded leaves the icon fully transparent rather than failing.
    if (!image.isNull()) painter.drawPixmap(0, 0, image);
  }
  return canvas;
}

// The row's symbol in its colour (the online dot drawn small); on the
// highlight an accent symbol takes the highlight's text colour.
QIcon rowIcon(const std::string& symbol, SidebarTint tint, const QPalette& palette, qreal ratio) {
  QIcon icon;
  icon.addPixmap(rowImage(symbol, tint, tintColor(tint, palette), ratio), QIcon::Normal);
  const QColor selected =
      tint == SidebarTint::Accent ? palette.color(QPalette::HighlightedText) : tintColor(tint, palette);
  icon.addPixmap(rowImage(symbol, tint, selected, ratio), QIcon::Selected);
  return icon;
}

// The header of the overview section, styled like a server's header.
QLabel* sectionLabel(const QString& title) {
  QLabel* label = style::plainLabel(title);
  QFont font = style::font(style::TextStyle::Caption, QFont::DemiBold);
  label->setFont(font);
  // In the list the label draws with Text (it takes the list's background role).
  style::setTextColor(*label, style::secondary(label->palette()));
  // Left, top, right and bottom margins; the top 8 sets the header apart from the section above.
  label->setContentsMargins(4, 8, 2, 2);
  return label;
}

} // namespace

// One entry of the list, identified by its kind and id among its siblings.
class SidebarView::Item final : public QTreeWidgetItem {
 public:
  // Sections are top-level items, groups sit inside sections, and rows sit inside sections or
  // groups.
  enum class Kind { Section, Group, Row };
  Item(Kind item_kind, std::string item_id)
      : QTreeWidgetItem(QTreeWidgetItem::UserType), kind(item_kind), id(std::move(item_id)) {}

  // Kind and id never change after creation; matchChildren relies on them to recognise an item
  // across snapshots.
  const Kind kind;
  const std::string id;
  // Set only on rows; rowFor compares against it and takeUserSelection hands it to the model.
  std::optional<SidebarItem> item;
  // The symbol and tint the current icon was built from, so an icon is only rebuilt when one of
  // them changes; tint stays empty until the first icon is set.
  std::string symbol;
  std::optional<SidebarTint> tint;
};

// Draws a counted row's count at its trailing edge, the title cut short of it.
class SidebarView::Delegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 26 pixels high even when the style would make them smaller.
    size.setHeight(std::max(size.height(), kRowHeight));
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The focus state is removed so the style draws no focus frame around the current row.
    opt.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Only counted rows have a valid value in kCountRole; other items are drawn unchanged.
    const QVariant count = index.data(kCountRole);
    QString count_text;
    int count_width = 0;
    if (count.isValid()) {
      count_text = QString::number(count.toInt());
      // The count's room is its text width plus twice the margin: a count "12" measuring 14 pixels
      // takes 14 + 16 = 30, and the title is cut to the text area's width minus 30.
      count_width = QFontMetrics(countFont()).horizontalAdvance(count_text) + kCountMargin * 2;
      const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
      // Clamped at 0, so in a very narrow column the title is cut to nothing rather than given a
      // negative width.
      opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, std::max(0, text_rect.width() - count_width));
    }
    // The standard item with the shortened title is drawn first, then the count over its right
    // end.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (count_text.isEmpty()) return;
    const bool selected = opt.state & QStyle::State_Selected;
    // On the highlight the count takes the highlighted text colour, elsewhere the primary text
    // colour; either way it is drawn at 60% opacity.
    const QColor base = selected ? opt.palette.color(QPalette::HighlightedText) : style::primary(opt.palette);
    painter->save();
    painter->setFont(countFont());
    painter->setPen(style::withAlpha(base, 0.6));
    painter->drawText(opt.rect.adjusted(0, 0, -kCountMargin, 0), Qt::AlignRight | Qt::AlignVCenter, count_text);
    painter->restore();
  }
};

SidebarView::SidebarView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), tree_(new QTreeWidget(this)), footer_(new SidebarFooter(model, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The list takes all spare height; the footer keeps its own height below it.
  layout->addWidget(tree_, 1);
  layout->addWidget(footer_);

  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(14);
  tree_->setUniformRowHeights(false);
  // Double-click expansion is off so that the single-click handler below is the only thing that
  // opens and closes groups.
  tree_->setExpandsOnDoubleClick(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setIconSize(QSize(kIconSize, kIconSize));
  tree_->setTextElideMode(Qt::ElideRight);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->setItemDelegate(new Delegate(tree_));
  QPalette sidebar_palette = tree_->palette();
  // The list's Base is set to the Window colour so the sidebar has no separate white list
  // background.
  sidebar_palette.setColor(QPalette::Base, sidebar_palette.color(QPalette::Window));
  tree_->setPalette(sidebar_palette);
  setMinimumWidth(200);
  setMaximumWidth(320);

  // Sections always stay open; groups open and close with a click.
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // A section that gets collapsed is expanded again at once.
    if (static_cast<Item*>(item)->kind == Item::Kind::Section) tree_->expandItem(item);
  });
  connect(tree_, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item) {
    // Only groups toggle on a click; rows select and section headers do nothing.
    if (static_cast<Item*>(item)->kind == Item::Kind::Group) item->setExpanded(!item->isExpanded());
  });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &SidebarView::takeUserSelection);
  connect(&model_, &AppModel::snapshotChanged, this, &SidebarView::rebuild);
  connect(&model_, &AppModel::sidebarChanged, this, [this] { showSelection(true); });
  // The first rebuild runs after the connections exist, so the list and its selection are filled
  // in before the view is first shown.
  rebuild();
}

namespace {

// Makes the children of `parent` the wanted ones in the wanted order,
// keeping every child that is still wanted (with its open state).
template <class ItemT>
std::vector<ItemT*> matchChildren(QTreeWidgetItem& parent, const std::vector<std::pair<typename ItemT::Kind, std::string>>& wanted) {
  // For each wanted position, only children from that position on are searched, since the ones
  // before it are already settled. A match elsewhere is moved to its place with its open state put
  // back, a miss gets a new item, and whatever remains past the wanted count is deleted. Example:
  // children A, B, C and wanted C, A: C moves to the front (C, A, B), A is already in place, then
  // B is deleted. A deleted group that returns later is a new item and so starts closed.
  std::vector<ItemT*> result;
  result.reserve(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const int at = static_cast<int>(i);
    ItemT* found = nullptr;
    int found_at = -1;
    for (int j = at; j < parent.childCount(); ++j) {
      auto* child = static_cast<ItemT*>(parent.child(j));
      if (child->kind == wanted[i].first && child->id == wanted[i].second) {
        found = child;
        found_at = j;
        break;
      }
    }
    if (found && found_at != at) {
      // The open state is saved before the item is taken out and set again after it is inserted.
      const bool expanded = found->isExpanded();
      parent.takeChild(found_at);
      parent.insertChild(at, found);
      found->setExpanded(expanded);
    } else if (!found) {
      found = new ItemT(wanted[i].first, wanted[i].second);
      parent.insertChild(at, found);
    }
    result.push_back(found);
  }
  while (parent.childCount() > static_cast<int>(wanted.size())) delete parent.takeChild(parent.childCount() - 1);
  return result;
}

} // namespace

void SidebarView::rebuild() {
  // Moving and deleting items can change the selection; syncing_ keeps those changes from reaching
  // the model.
  syncing_ = true;
  const std::vector<SidebarSection> sections = sidebarSections(model_);
  std::vector<std::pair<Item::Kind, std::string>> wanted;
  for (const SidebarSection& s : sections) wanted.emplace_back(Item::Kind::Section, s.id);
  const auto items = matchChildren<Item>(*tree_->invisibleRootItem(), wanted);
  // matchChildren returns its items in the order of wanted, so items[i] belongs to sections[i].
  for (std::size_t i = 0; i < sections.size(); ++i) updateSection(*items[i], sections[i]);
  syncing_ = false;
  // The model's choice is highlighted again without scrolling, so the scroll position survives the
  // update.
  showSelection(false);
}

void SidebarView::updateSection(QTreeWidgetItem& item, const SidebarSection& section) {
  // Sections are enabled but not selectable, so a click on a header never becomes a sidebar
  // choice.
  item.setFlags(Qt::ItemIsEnabled);
  // The header widget is kept between updates: a server header is updated in place, and the
  // overview label is created once and then left as is.
  QWidget* header = tree_->itemWidget(&item, 0);
  if (section.server) {
    if (auto* server = qobject_cast<ServerHeader*>(header)) {
      server->setServer(*section.server);
    } else {
      header = new ServerHeader(model_, *section.server);
      tree_->setItemWidget(&item, 0, header);
    }
  } else if (!header) {
    header = sectionLabel(section.title);
    tree_->setItemWidget(&item, 0, header);
  }
  // The section item takes its height from its header widget, since the widget covers the item.
  item.setSizeHint(0, QSize(0, header->sizeHint().height()));

  std::vector<std::pair<Item::Kind, std::string>> wanted;
  for (const SidebarRow& r : section.rows) wanted.emplace_back(Item::Kind::Row, r.id);
  // Rows come before groups here as in the loops below, so the group at index i is child
  // rows.size() + i.
  for (const SidebarGroup& g : section.groups) wanted.emplace_back(Item::Kind::Group, g.id);
  const auto children = matchChildren<Item>(item, wanted);
  for (std::size_t i = 0; i < section.rows.size(); ++i) updateRow(*children[i], section.rows[i]);
  for (std::size_t i = 0; i < section.groups.size(); ++i) {
    updateGroup(*children[section.rows.size() + i], section.groups[i]);
  }
  // Newly inserted items start closed; this opens a section the first time it is filled.
  if (!item.isExpanded()) item.setExpanded(true);
}

void SidebarView::updateGroup(QTreeWidgetItem& item, const SidebarGroup& group) {
  auto& entry = static_cast<Item&>(item);
  // Groups are enabled but not selectable; their clicks only toggle them open or closed.
  entry.setFlags(Qt::ItemIsEnabled);
  if (entry.text(0) != group.title) entry.setText(0, group.title);
  // A new group has no tint yet, so its first update always builds an icon even when the symbol
  // text happens to match.
  if (entry.symbol != group.symbol || !entry.tint) {
    entry.symbol = group.symbol;
    entry.tint = SidebarTint::Accent;
    entry.setIcon(0, rowIcon(group.symbol, SidebarTint::Accent, tree_->palette(), devicePixelRatioF()));
  }
  std::vector<std::pair<Item::Kind, std::string>> wanted;
  for (const SidebarRow& r : group.rows) wanted.emplace_back(Item::Kind::Row, r.id);
  const auto children = matchChildren<Item>(item, wanted);
  for (std::size_t i = 0; i < group.rows.size(); ++i) updateRow(*children[i], group.rows[i]);
}

void SidebarView::updateRow(QTreeWidgetItem& item, const SidebarRow& row) {
  auto& entry = static_cast<Item&>(item);
  entry.setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  // The SidebarItem is always copied in, because rowFor and the model choice compare against it.
  entry.item = row.item;
  if (entry.text(0) != row.title) entry.setText(0, row.title);
  if (entry.symbol != row.symbol || entry.tint != row.tint) {
    entry.symbol = row.symbol;
    entry.tint = row.tint;
    // Icons use the palette and device pixel ratio of the moment they are built, and are only
    // rebuilt when the symbol or tint changes.
    entry.setIcon(0, rowIcon(row.symbol, row.tint, tree_->palette(), devicePixelRatioF()));
  }
  // A row without a count stores an invalid QVariant, which makes the delegate skip the count.
  const QVariant count = row.count ? QVariant(*row.count) : QVariant();
  if (entry.data(0, kCountRole) != count) entry.setData(0, kCountRole, count);
}

QTreeWidgetItem* SidebarView::rowFor(const SidebarItem& wanted) const {
  // Walks every item, nested ones included, and returns the first row whose item equals the one
  // wanted.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    const auto* entry = static_cast<const Item*>(*it);
    if (entry->kind == Item::Kind::Row && entry->item == wanted) return *it;
  }
  return nullptr;
}

ServerHeader* SidebarView::serverHeader(const std::string& server_id) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const auto* entry = static_cast<const Item*>(tree_->topLevelItem(i));
    // Only top-level items are checked; this gives null when no section has that id, and also for
    // a widget that is not a ServerHeader.
    if (entry->id == "server:" + server_id) return qobject_cast<ServerHeader*>(tree_->itemWidget(tree_->topLevelItem(i), 0));
  }
  return nullptr;
}

void SidebarView::showSelection(bool reveal) {
  syncing_ = true;
  // No choice in the model, or no row for it, clears the highlight below.
  QTreeWidgetItem* row = model_.sidebar() ? rowFor(*model_.sidebar()) : nullptr;
  if (row) {
    if (!row->isSelected()) {
      // Selection is only set when needed, so an already highlighted row produces no extra
      // selection signal.
      tree_->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect);
    }
    // Reveal opens every ancestor of the row and scrolls to it; rebuild passes false so that
    // updates never move the view.
    if (reveal) {
      for (QTreeWidgetItem* parent = row->parent(); parent; parent = parent->parent()) parent->setExpanded(true);
      tree_->scrollToItem(row);
    }
  } else {
    tree_->clearSelection();
  }
  syncing_ = false;
}

void SidebarView::takeUserSelection() {
  // Skips selection changes made by the view itself.
  if (syncing_) return;
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  if (selected.isEmpty()) {
    // A click on a header or a group: the chosen row keeps its highlight.
    if (QTreeWidgetItem* row = model_.sidebar() ? rowFor(*model_.sidebar()) : nullptr) {
      // The row is selected again with syncing_ set, so that this handler does not run a second
      // time for its own change.
      syncing_ = true;
      row->setSelected(true);
      syncing_ = false;
    }
    return;
  }
  const auto* entry = static_cast<const Item*>(selected.first());
  // Only rows carry an item, so only they change the model's choice.
  if (entry->item) model_.setSidebar(*entry->item);
}

} // namespace tdw::app
