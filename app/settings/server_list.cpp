/*
 * Shows server profiles as list items that carry the server id under kIdRole, each displayed
 * through its own row widget. The plus and minus buttons below only emit addRequested and
 * removeRequested. A user's selection emits chosen with the selected id. setServers rebuilds the
 * rows when the list changes and restores the earlier selection by id; setSelection selects by id.
 * Both set updating_, so their own selection changes emit nothing. Row colours are restyled on
 * every selection change, because the row labels are separate widgets drawn over the items.
 */
#include "kit/style.h"
#include "settings/server_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/qt_text.h"
#include "model/symbols.h"
#include "settings/pane_style.h"

namespace tdw::app {
namespace {

constexpr int kIdRole = Qt::UserRole;

// Each row has the rack icon, the server name and a smaller state line, "API verbunden" or "nur
// lokal" depending on has_api_key.
QWidget* rowWidget(const bindings::ServerProfile& server) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 3, 6, 3);
  layout->setSpacing(6);
  auto* icon = new QLabel;
  icon->setPixmap(symbolIcon("server.rack").pixmap(18, 18));
  icon->setFixedWidth(20);
  layout->addWidget(icon);
  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  QLabel* name = style::plainLabel(qs(server.name));
  name->setObjectName(QStringLiteral("serverName"));
  text->addWidget(name);
  QLabel* state = style::plainLabel(server.has_api_key ? QStringLiteral("API verbunden")
                                                            : QStringLiteral("nur lokal"));
  state->setObjectName(QStringLiteral("serverState"));
  style::scaleFont(*state, 0.85, QFont::Normal);
  text->addWidget(state);
  layout->addLayout(text, 1);
  return row;
}

// The row's texts readable on the selection colour when selected.
void styleRow(QWidget& row, bool selected) {
  // The name gets the plain or highlighted text colour. Every other label, including the icon
  // label, gets the Secondary role made opaque against Highlight when the row is selected and
  // against Base otherwise.
  const QPalette base = row.palette();
  for (QLabel* label : row.findChildren<QLabel*>()) {
    const bool name = label->objectName() == QLatin1String("serverName");
    QPalette palette = label->palette();
    QColor color;
    if (selected) {
      color = name ? base.color(QPalette::HighlightedText)
                   : style::opaque(style::Role::Secondary, base, QPalette::HighlightedText,
                                           QPalette::Highlight);
    } else {
      color = name ? base.color(QPalette::Text)
                   : style::opaque(style::Role::Secondary, base, QPalette::Text, QPalette::Base);
    }
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
  }
}

QToolButton* squareButton(const char* symbol, const QString& fallback, const QString& name) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(symbolIcon(symbol));
  // If the symbol yields no icon, the text fallback is shown instead.
  if (button->icon().isNull()) button->setText(fallback);
  button->setToolTip(name);
  button->setAccessibleName(name);
  button->setFixedSize(24, 20);
  return button;
}

} // namespace

ServerList::ServerList(QWidget* parent)
    : QWidget(parent),
      list_(new QListWidget),
      plus_(squareButton("plus", QStringLiteral("+"), QStringLiteral("Server hinzufügen"))),
      minus_(squareButton("minus", QStringLiteral("−"), QStringLiteral("Server entfernen"))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  list_->setObjectName(QStringLiteral("servers"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAlternatingRowColors(false);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(4, 4, 4, 4);
  buttons->setSpacing(0);
  buttons->addWidget(plus_);
  buttons->addWidget(minus_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // Nothing is selected yet, so there is nothing to remove.
  minus_->setEnabled(false);

  // Restyling runs before the updating_ check, so rows change colour during setServers and
  // setSelection as well.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    for (int i = 0; i < list_->count(); ++i) {
      if (QWidget* row = list_->itemWidget(list_->item(i))) styleRow(*row, list_->item(i)->isSelected());
    }
    // Programmatic changes stop here: no chosen signal is emitted, and setSelection sets the minus
    // button itself.
    if (updating_) return;
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    minus_->setEnabled(!selected.isEmpty());
    // In single selection mode the front item is the only selected one.
    if (!selected.isEmpty()) emit chosen(utf8(selected.front()->data(kIdRole).toString()));
  });
  connect(plus_, &QToolButton::clicked, this, &ServerList::addRequested);
  connect(minus_, &QToolButton::clicked, this, &ServerList::removeRequested);
}

void ServerList::setServers(const std::vector<bindings::ServerProfile>& servers) {
  // An unchanged list keeps both the rows and the current selection.
  if (servers == servers_) return;
  servers_ = servers;
  // The selected id is read before clear deletes the items. If that server is gone, setSelection
  // finds no match, so nothing stays selected and minus is disabled.
  std::optional<std::string> selected;
  if (!list_->selectedItems().isEmpty())
    selected = utf8(list_->selectedItems().front()->data(kIdRole).toString());
  updating_ = true;
  list_->clear();
  for (const bindings::ServerProfile& server : servers_) {
    auto* item = new QListWidgetItem(list_);
    item->setData(kIdRole, qs(server.id));
    QWidget* row = rowWidget(server);
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    // New rows start in the unselected colours; the row restored by setSelection is restyled
    // through the selection signal.
    styleRow(*row, false);
  }
  updating_ = false;
  setSelection(selected);
}

void ServerList::setSelection(const std::optional<std::string>& id) {
  updating_ = true;
  list_->clearSelection();
  // Without an id the loop does not run, so the call only clears the selection.
  for (int i = 0; id && i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (utf8(item->data(kIdRole).toString()) == *id) {
      item->setSelected(true);
      list_->setCurrentItem(item);
    }
  }
  minus_->setEnabled(!list_->selectedItems().isEmpty());
  updating_ = false;
}

} // namespace tdw::app
