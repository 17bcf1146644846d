/*
 * Dims the viewer and shows a centred card with one of three pages (connecting, login form or
 * disconnected), chosen by the alternative held in VncViewState::phase(). Changes to the state
 * arrive through its signals: showPhase switches pages, showHost fills the host texts, and the
 * username, password and save handlers keep the fields in step. Edits go back through the state's
 * setters, and buttons call the actions_ callbacks, each only when it is set. submit and showPhase
 * share submitting_ and explanation_ to tell the server's explanation apart from the form's answer
 * to a submit.
 */
#include "viewer/vnc_overlay.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/rounded_panel.h"
#include "kit/style.h"
#include "model/symbols.h"
#include "viewer/busy_spinner.h"
#include "viewer/viewer_texts.h"

namespace tdw::app {
namespace {

constexpr int kCardMaxWidth = 420;
// The login and disconnected pages are at least 420 − 2 × 26 = 368 pixels wide.
constexpr int kCardInset = 26;
constexpr int kRowSpacing = 12;
const QColor kSecondaryText(160, 160, 166);

// The dark colours of the overlay, whatever the desktop uses.
QPalette darkPalette(QPalette palette) {
  // Sets the colour for every colour group; the Disabled overrides below must come afterwards, or
  // this would overwrite them.
  const auto set = [&palette](QPalette::ColorRole role, QColor color) {
    palette.setColor(QPalette::All, role, color);
  };
  set(QPalette::Window, QColor(36, 36, 40));
  set(QPalette::WindowText, QColor(236, 236, 240));
  set(QPalette::Base, QColor(24, 24, 28));
  set(QPalette::AlternateBase, QColor(44, 44, 48));
  set(QPalette::Text, QColor(236, 236, 240));
  set(QPalette::Button, QColor(72, 72, 78));
  set(QPalette::ButtonText, QColor(236, 236, 240));
  set(QPalette::Light, QColor(96, 96, 102));
  set(QPalette::Midlight, QColor(80, 80, 86));
  set(QPalette::Mid, QColor(56, 56, 60));
  set(QPalette::Dark, QColor(20, 20, 22));
  set(QPalette::Shadow, QColor(0, 0, 0));
  set(QPalette::Highlight, QColor(10, 132, 255));
  set(QPalette::HighlightedText, QColor(255, 255, 255));
  set(QPalette::PlaceholderText, QColor(128, 128, 134));
  set(QPalette::ToolTipBase, QColor(44, 44, 48));
  set(QPalette::ToolTipText, QColor(236, 236, 240));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 126));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 126));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 126));
  palette.setColor(QPalette::Disabled, QPalette::Button, QColor(52, 52, 56));
  return palette;
}

QFont headline(const QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + 1);
  return font;
}

// One point smaller than the widget's font, but never below 7 points.
QFont callout(const QWidget* widget) {
  QFont font = widget->font();
  font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
  return font;
}

// A plain-text label: texts from the server and the host never become markup.
QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QVBoxLayout* pageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  // No margins, because the card's layout already supplies the inset.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kRowSpacing);
  return layout;
}

} // namespace

// The pages are built before the signals are connected and the fields are filled, because the
// handlers use username_, password_ and save_. setText does not emit textEdited, so the initial
// fill does not write back into the state. showHost and showPhase then fill in the texts and pick
// the page.
VncOverlay::VncOverlay(VncViewState& state, VncOverlayActions actions, QWidget* parent)
    : QWidget(parent), state_(state), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("vncOverlay"));
  setPalette(darkPalette(palette()));
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);

  // The card itself: a rounded, nearly opaque dark panel.
  auto* card = new RoundedPanel(14, this);
  card->setFill(QColor(40, 40, 44, 242));
  card->setEdge(QColor(255, 255, 255, 28));
  card_ = card;
  card_->setObjectName(QStringLiteral("vncOverlayCard"));
  card_->setMaximumWidth(kCardMaxWidth);
  // Maximum vertical policy keeps the card at its hint height, so the stretches around it centre
  // it.
  card_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor(0, 0, 0, 84));
  card_->setGraphicsEffect(shadow);

  auto* content = new QVBoxLayout(card_);
  content->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
  connecting_ = buildConnecting();
  credentials_ = buildCredentials();
  disconnected_ = buildDisconnected();
  // All three pages share one layout; showPhase shows only the one that matches the phase.
  for (QWidget* page : {connecting_, credentials_, disconnected_}) content->addWidget(page);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(card_);
  row->addStretch(1);
  // The stretches above and below the card centre it vertically, inside a 24-pixel margin.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);

  connect(&state_, &VncViewState::phaseChanged, this, &VncOverlay::showPhase);
  connect(&state_, &VncViewState::hostChanged, this, &VncOverlay::showHost);
  connect(&state_, &VncViewState::usernameChanged, this, [this] {
    // The comparison keeps a change that came from typing in the field from rewriting that field.
    if (username_->text() != state_.username()) username_->setText(state_.username());
    updateConnectEnabled();
  });
  connect(&state_, &VncViewState::passwordChanged, this, [this] {
    if (password_->text() != state_.password()) password_->setText(state_.password());
    updateConnectEnabled();
  });
  connect(&state_, &VncViewState::savePasswordChanged, this,
          [this] { save_->setChecked(state_.savePassword()); });
  username_->setText(state_.username());
  password_->setText(state_.password());
  save_->setChecked(state_.savePassword());
  showHost();
  showPhase();
}

QWidget* VncOverlay::buildConnecting() {
  auto* page = new QWidget(card_);
  auto* layout = pageLayout(page);
  auto* spinner = new BusySpinner(32, page);
  layout->addWidget(spinner, 0, Qt::AlignHCenter);
  connecting_text_ = plainLabel(page);
  connecting_text_->setFont(headline(this));
  connecting_text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(connecting_text_);
  return page;
}

QWidget* VncOverlay::buildCredentials() {
  auto* page = new QWidget(card_);
  page->setMinimumWidth(kCardMaxWidth - 2 * kCardInset);
  auto* layout = pageLayout(page);

  auto* title_row = new QHBoxLayout;
  title_row->setSpacing(8);
  auto* lock = new QLabel(page);
  lock->setPixmap(symbolIcon("lock.fill").pixmap(18, 18));
  title_row->addWidget(lock, 0, Qt::AlignVCenter);
  login_title_ = plainLabel(page);
  login_title_->setFont(headline(this));
  title_row->addWidget(login_title_, 1);
  layout->addLayout(title_row);

  message_ = plainLabel(page);
  message_->setFont(callout(this));
  // Starts the message in the secondary colour with no error flag.
  showMessage(QString(), false);
  layout->addWidget(message_);

  username_ = new QLineEdit(page);
  username_->setPlaceholderText(QStringLiteral("Benutzername"));
  layout->addWidget(username_);
  password_ = new QLineEdit(page);
  password_->setPlaceholderText(QStringLiteral("Passwort"));
  password_->setEchoMode(QLineEdit::Password);
  layout->addWidget(password_);
  save_ = new QCheckBox(QStringLiteral("Im Schlüsselbund speichern"), page);
  layout->addWidget(save_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Abbrechen"), page);
  connect_ = new QPushButton(QStringLiteral("Verbinden"), page);
  connect_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(connect_);
  layout->addLayout(buttons);

  // Typing answers what the form asked for: the explanation is back.
  connect(username_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.setUsername(text);
    // Runs only while an error is shown, putting the server's explanation back in its grey colour.
    if (message_is_error_) showMessage(explanation_, false);
  });
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.setPassword(text);
    if (message_is_error_) showMessage(explanation_, false);
  });
  connect(save_, &QCheckBox::toggled, this, [this](bool on) { state_.setSavePassword(on); });
  // Return in the password field submits, even with an empty password.
  connect(password_, &QLineEdit::returnPressed, this, &VncOverlay::submit);
  // Both the Cancel button here and Close on the disconnected page call the same close action.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (actions_.close) actions_.close();
  });
  connect(connect_, &QPushButton::clicked, this, &VncOverlay::submit);
  return page;
}

// submitting_ is raised around the callback, so a Credentials phase that the callback sets
// synchronously is not taken as the server's explanation. If the form is still up afterwards, its
// message is shown, in red when it differs from the explanation. For example, with the explanation
// "Password required", a resulting message "Password wrong" shows red. If the phase changes to
// something else, nothing is shown.
void VncOverlay::submit() {
  if (!actions_.submitCredentials) return;
  submitting_ = true;
  actions_.submitCredentials();
  submitting_ = false;
  // A submit that leaves the login form up was turned away for what the form
  // lacks, and the form's message now says what: an error, shown again on
  // every such submit, also when the phase is the same as after the last one.
  if (const auto* credentials = std::get_if<phase::Credentials>(&state_.phase())) {
    showMessage(credentials->message, credentials->message != explanation_);
  }
}

// The error flag lets the next edit in a field bring the explanation back.
void VncOverlay::showMessage(const QString& text, bool error) {
  message_->setText(text);
  message_is_error_ = error;
  style::setTextColor(*message_, error ? style::named(style::Named::Red, palette()) : kSecondaryText);
}

QWidget* VncOverlay::buildDisconnected() {
  auto* page = new QWidget(card_);
  page->setMinimumWidth(kCardMaxWidth - 2 * kCardInset);
  auto* layout = pageLayout(page);
  auto* symbol = new QLabel(page);
  symbol->setPixmap(symbolIcon("display.trianglebadge.exclamationmark").pixmap(44, 44));
  layout->addWidget(symbol, 0, Qt::AlignHCenter);
  heading_ = plainLabel(page);
  heading_->setFont(headline(this));
  heading_->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading_);
  reason_ = plainLabel(page);
  reason_->setFont(callout(this));
  reason_->setAlignment(Qt::AlignCenter);
  style::setTextColor(*reason_, kSecondaryText);
  layout->addWidget(reason_);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 4, 0, 0);
  buttons->addStretch(1);
  close_ = new QPushButton(QStringLiteral("Schließen"), page);
  reconnect_ = new QPushButton(QStringLiteral("Neu verbinden"), page);
  reconnect_->setDefault(true);
  buttons->addWidget(close_);
  buttons->addWidget(reconnect_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(close_, &QPushButton::clicked, this, [this] {
    if (actions_.close) actions_.close();
  });
  connect(reconnect_, &QPushButton::clicked, this, [this] {
    if (actions_.reconnect) actions_.reconnect();
  });
  return page;
}

// The connecting and login texts are both refreshed; the disconnected page does not show the host.
void VncOverlay::showHost() {
  connecting_text_->setText(QStringLiteral("Verbinde mit ") + state_.host() + QStringLiteral(" …"));
  login_title_->setText(QStringLiteral("Anmeldung an ") + state_.host());
}

// Each of the three pages is visible only for its own alternative. The username field is hidden
// when the phase does not ask for one. adjustSize fits the card to the page that is now visible.
void VncOverlay::showPhase() {
  const ViewerPhase& phase = state_.phase();
  connecting_->setVisible(std::holds_alternative<phase::Connecting>(phase));
  credentials_->setVisible(std::holds_alternative<phase::Credentials>(phase));
  disconnected_->setVisible(std::holds_alternative<phase::Disconnected>(phase));
  if (const auto* credentials = std::get_if<phase::Credentials>(&phase)) {
    // A phase set while a submit runs is the form's answer to it (submit()
    // shows it); any other is the server's explanation.
    if (!submitting_) {
      explanation_ = credentials->message;
      showMessage(explanation_, false);
    }
    username_->setVisible(credentials->needs_username);
  } else if (const auto* ended = std::get_if<phase::Disconnected>(&phase)) {
    heading_->setText(viewer_text::disconnectedHeading(ended->blocked));
    reason_->setText(ended->reason);
  }
  updateConnectEnabled();
  card_->adjustSize();
}

void VncOverlay::updateConnectEnabled() {
  const auto* credentials = std::get_if<phase::Credentials>(&state_.phase());
  const bool needs_username = credentials && credentials->needs_username;
  // A password is always required; a username only when the phase asks for one. For example, with
  // a username needed but empty and the password "x", the button stays disabled.
  connect_->setEnabled(!state_.password().isEmpty() && !(needs_username && state_.username().isEmpty()));
}

// Focus goes to the empty username field when one is needed, otherwise to the password field. On
// the disconnected page it goes to Reconnect, and in any other phase to the overlay itself, which
// accepts focus.
void VncOverlay::focusContent() {
  const ViewerPhase& phase = state_.phase();
  if (const auto* credentials = std::get_if<phase::Credentials>(&phase)) {
    if (credentials->needs_username && username_->text().isEmpty()) {
      username_->setFocus();
    } else {
      password_->setFocus();
    }
  } else if (std::holds_alternative<phase::Disconnected>(phase)) {
    reconnect_->setFocus();
  } else {
    setFocus();
  }
}

void VncOverlay::keyPressEvent(QKeyEvent* event) {
  // Return anywhere on the card triggers the phase's default button; the
  // password field has submitted already.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() != password_) {
    // Only an enabled button is clicked, and the key is accepted either way, so it goes no further
    // than the overlay.
    QPushButton* button = nullptr;
    if (std::holds_alternative<phase::Disconnected>(state_.phase())) button = reconnect_;
    if (std::holds_alternative<phase::Credentials>(state_.phase())) button = connect_;
    if (button && button->isEnabled()) button->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VncOverlay::paintEvent(QPaintEvent*) {
  // Background auto-fill is off, so only this translucent fill covers what lies beneath.
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 140)); // 55 % black dims the screen
}

} // namespace tdw::app
