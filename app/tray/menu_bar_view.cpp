/*
 * The constructor builds header, search box, a stacked middle (device list at index 0, startup
 * error at index 1) and footer, then renders once. Each render recomputes sections and visible
 * rows from the model's snapshot and the query, and hands them to the list. The explicit selection
 * selected_ is a device key, so it survives snapshot changes. Keys typed in the search field reach
 * keyHandler first and drive moving, connecting and clearing.
 */
#include "tray/menu_bar_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/rounded_panel.h"
#include "kit/style.h"
#include "kit/toast_overlay.h"
#include "kit/toast_view.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/user_defaults.h"
#include "tray/key_field.h"
#include "tray/menu_device_list.h"
#include "tray/selection.h"
#include "tray/tray_style.h"
#include "tray/tray_window_header.h"

namespace tdw::app {
namespace {

constexpr int kClearSize = 14;
constexpr int kSearchSymbolSize = 14;

// The symbol is tinted at the parent's device pixel ratio, and the label is fixed to the symbol's
// logical size.
QLabel* symbolLabel(const char* symbol, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(style::tintedSymbol(symbol, size, color, parent->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

} // namespace

MenuBarView::MenuBarView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedSize(390, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new TrayWindowHeader(model_, this);
  connect(header_, &TrayWindowHeader::windowOpening, this, &MenuBarView::windowOpening);
  column->addWidget(header_);

  auto* search = new QWidget(this);
  auto* search_margins = new QHBoxLayout(search);
  search_margins->setContentsMargins(12, 0, 12, 10);
  search_margins->addWidget(makeSearchBox());
  column->addWidget(search);
  column->addWidget(tray_style::divider(this));

  middle_ = new QStackedWidget(this);
  list_ = new MenuDeviceList(model_, middle_);
  middle_->addWidget(list_);
  // Called now for an error already known, and again on each coreChanged; showStartupError itself
  // makes sure the page is added only once.
  showStartupError();
  connect(&model_, &AppModel::coreChanged, this, &MenuBarView::showStartupError);
  column->addWidget(middle_, 1);
  column->addWidget(tray_style::divider(this));
  QWidget* footer = makeFooter();
  column->addWidget(footer);

  // The key is looked up among the rows visible now, and a key not among them does nothing. The
  // device is copied before select() and connect(), so the value passed on does not point into the
  // snapshot.
  list_->onRowClicked = [this](const std::string& key) {
    // The device as listed now; the click connects also an offline one.
    const std::vector<const bn::Device*> rows = visible();
    for (const bn::Device* d : rows) {
      if (d->key != key) continue;
      const bn::Device device = *d;
      select(key);
      model_.connect(device);
      return;
    }
  };
  list_->onOfflineHeaderClicked = [this] { toggleOffline(); };

  auto* refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  connect(refresh, &QShortcut::activated, this, [this] { model_.refreshAll(); });
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  // Queued, so the quit runs after the shortcut's handler has returned; the footer button does the
  // same.
  connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

  // Any of the three model changes re-runs the whole render.
  for (auto signal : {&AppModel::snapshotChanged, &AppModel::settingsChanged, &AppModel::lastErrorChanged}) {
    connect(&model_, signal, this, &MenuBarView::render);
  }
  ToastOverlay::install(model_, *this, footer);
  render();
}

QWidget* MenuBarView::makeSearchBox() {
  // The search field's rounded background.
  auto* box = new RoundedPanel(8, this);
  box->setFill(style::Role::Tint);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 7, 10, 7);
  row->setSpacing(8);
  row->addWidget(symbolLabel("magnifyingglass", kSearchSymbolSize, style::secondary(palette()), box));

  field_ = new KeyField(box);
  field_->setFont(style::bodyRelative(14));
  field_->setPlaceholderText(QStringLiteral("Gerät, IP, Tag oder Notiz suchen …"));
  // Up and Down move the selection without moving the cursor in the text. Escape on an empty field
  // passes on to the parents; with text it only clears. Return with no selected device passes on.
  // Modifiers are checked Ctrl, Alt, Shift in that order, so Ctrl+Shift+Return connects by VNC. A
  // plain Return connects with the default kind and still passes on.
  field_->keyHandler = [this](const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    switch (key.key()) {
    case Qt::Key_Down: move(1); return KeyResult::Consumed;
    case Qt::Key_Up: move(-1); return KeyResult::Consumed;
    case Qt::Key_Escape:
      if (field_->text().isEmpty()) return KeyResult::PassOn;
      field_->clear();
      return KeyResult::Consumed;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!selectedDevice()) return KeyResult::PassOn;
      if (mods & Qt::ControlModifier) {
        connectSelected(bn::ConnectKind::Vnc);
      } else if (mods & Qt::AltModifier) {
        connectSelected(bn::ConnectKind::Web);
      } else if (mods & Qt::ShiftModifier) {
        connectSelected(bn::ConnectKind::Rdp);
      } else {
        submit();
        return KeyResult::PassOn;
      }
      return KeyResult::Consumed;
    default: return KeyResult::Edit;
    }
  };
  // Also fires on clear(), so the clear button and Escape reset the selection the same way typing
  // does.
  connect(field_, &QLineEdit::textChanged, this, &MenuBarView::queryChanged);
  row->addWidget(field_, 1);

  auto* clear = new QToolButton(box);
  clear->setAutoRaise(true);
  clear->setFocusPolicy(Qt::NoFocus);
  clear->setCursor(Qt::ArrowCursor);
  clear->setIconSize(QSize(kClearSize, kClearSize));
  clear->setIcon(QIcon(style::tintedSymbol("xmark.circle.fill", kClearSize, style::tertiary(palette()),
                                           devicePixelRatioF())));
  clear->setFixedSize(kClearSize + 4, kClearSize + 4);
  // Shown only while the field has text (see queryChanged). NoFocus keeps the keyboard in the
  // field when the button is clicked.
  clear->hide();
  connect(clear, &QToolButton::clicked, field_, &QLineEdit::clear);
  clear_ = clear;
  row->addWidget(clear);
  return box;
}

QWidget* MenuBarView::makeErrorState(const QString& message) {
  auto* state = new QWidget(middle_);
  auto* column = new QVBoxLayout(state);
  column->setContentsMargins(30, 30, 30, 30);
  column->setSpacing(10);
  column->addStretch(1);
  QLabel* icon = symbolLabel("exclamationmark.octagon", 34, style::named(style::Named::Red, palette()), state);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Start fehlgeschlagen"), state);
  QFont headline = style::font(style::TextStyle::Body, QFont::DemiBold);
  title->setFont(headline);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* text = style::plainLabel(message, state);
  // The object name lets the message label be found by name.
  text->setObjectName(QStringLiteral("startupError"));
  text->setFont(style::font(style::TextStyle::Caption));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  style::setTextColor(*text, style::secondary(palette()));
  column->addWidget(text);
  column->addStretch(1);
  return state;
}

QWidget* MenuBarView::makeFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(8);
  count_ = new QLabel(footer);
  count_->setFont(style::font(style::TextStyle::Caption));
  style::setTextColor(*count_, style::secondary(palette()));
  hint_ = new QLabel(footer);
  hint_->setTextFormat(Qt::PlainText);
  hint_->setFont(style::font(style::TextStyle::Caption2));
  style::setTextColor(*hint_, style::tertiary(palette()));
  auto* quit = new QToolButton(footer);
  quit->setObjectName(QStringLiteral("quitButton"));
  quit->setText(QStringLiteral("Beenden"));
  quit->setAutoRaise(true);
  quit->setFocusPolicy(Qt::NoFocus);
  quit->setFont(style::font(style::TextStyle::Caption));
  quit->setToolTip(QStringLiteral("Beenden (Strg+Q)"));
  style::setTextColor(*quit, style::secondary(palette()), QPalette::ButtonText);
  connect(quit, &QToolButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  row->addWidget(count_);
  row->addStretch(1);
  row->addWidget(hint_);
  row->addWidget(quit);
  return footer;
}

QString MenuBarView::query() const { return field_->text(); }

MenuSections MenuBarView::sections() const { return menuSections(model_.snapshot(), utf8(query())); }

bool MenuBarView::offlineRows() const {
  return showsOfflineRows(defaults::boolValue(defaults::kMenuShowOffline), utf8(query()));
}

std::vector<const bn::Device*> MenuBarView::visible() const { return visibleRows(sections(), offlineRows()); }

const bn::Device* MenuBarView::selectedDevice() const { return effectiveSelection(visible(), selected_); }

// Index 1 exists only after showStartupError added the error page.
bool MenuBarView::showsErrorState() const { return middle_->currentIndex() == 1; }

void MenuBarView::showStartupError() {
  // No error yet, or the page is already shown: nothing is added.
  if (!model_.startupError() || showsErrorState()) return;
  middle_->addWidget(makeErrorState(qs(*model_.startupError())));
  middle_->setCurrentIndex(1);
}

// The selection is resolved against the same sections and offline flag as the content, so the
// highlighted key is one of the listed rows. Without a snapshot the list shows its loading state.
void MenuBarView::render() {
  MenuDeviceList::Content content;
  content.loading = !model_.snapshot().has_value();
  content.sections = sections();
  content.offline_rows = offlineRows();
  const bn::Device* selected =
      effectiveSelection(visibleRows(content.sections, content.offline_rows), selected_);
  if (selected) content.selected = selected->key;
  content.query = query();
  content.error = emptyError(model_.lastError(), model_.snapshot());
  list_->setContent(content);
  renderFooter();
}

void MenuBarView::renderFooter() {
  count_->setVisible(model_.snapshot().has_value());
  count_->setText(QStringLiteral("%1 von %2 online").arg(model_.onlineCount()).arg(model_.peerCount()));
  hint_->setText(keyHint(model_.settings().default_action));
}

void MenuBarView::queryChanged() {
  clear_->setVisible(!field_->text().isEmpty());
  const std::vector<const bn::Device*> rows = visible();
  // A new query resets the explicit selection to the first visible row, or to none when nothing
  // matches.
  selected_ = rows.empty() ? std::nullopt : std::optional<std::string>(rows.front()->key);
  render();
  if (selected_) list_->scrollToRow(*selected_);
}

void MenuBarView::select(std::optional<std::string> key) {
  // The list scrolls only when the key really changed and is not empty; re-selecting the same key
  // just re-renders.
  const bool changed = key != selected_;
  selected_ = std::move(key);
  render();
  if (changed && selected_) list_->scrollToRow(*selected_);
}

void MenuBarView::move(int delta) {
  const std::vector<const bn::Device*> rows = visible();
  // With no rows there is nothing to move to, and selected_ stays as it was.
  if (rows.empty()) return;
  select(movedSelection(rows, selected_, delta));
}

void MenuBarView::submit() {
  const bn::Device* device = selectedDevice();
  if (!device) return;
  // Copied before select() re-renders, and then connected with the default kind.
  const bn::Device chosen = *device;
  select(chosen.key);
  model_.connect(chosen);
}

void MenuBarView::connectSelected(bn::ConnectKind kind) {
  // Uses the effective selection and the given kind; with none, nothing happens.
  if (const bn::Device* device = selectedDevice()) model_.connect(*device, kind);
}

void MenuBarView::toggleOffline() {
  // The stored setting is flipped and read back by offlineRows() in the render that follows.
  defaults::rememberBool(defaults::kMenuShowOffline, !defaults::boolValue(defaults::kMenuShowOffline));
  render();
}

void MenuBarView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing puts the keyboard in the search field, then asks the model for a refresh with
  // false.
  field_->setFocus(Qt::PopupFocusReason);
  model_.refresh(false);
}

} // namespace tdw::app
