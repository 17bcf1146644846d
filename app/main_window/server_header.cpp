/*
 * Builds a server section's header row in the sidebar: a name label, an API status dot and an
 * ellipsis button with an instant-popup menu. The header keeps its own copy of the server state,
 * which setServer() replaces and pushes into the label and the dot. The menu is rebuilt from that
 * copy each time it is about to show, so its entries follow the latest state. The free functions
 * turn the state into the menu's URLs and the dot's help text.
 */
#include "main_window/server_header.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QUrl>

#include "device/device_actions_menu.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/colors.h"
#include "model/qt_text.h"
#include "model/symbols.h"
#include "model/web_url.h"

namespace tdw::app {

std::optional<QUrl> headplaneUrl(const bn::ServerState& server) {
  // Besides the isWebUrl check, strict parsing must also succeed; any failure yields no menu
  // entry.
  if (!server.headplane_url || !isWebUrl(*server.headplane_url)) return std::nullopt;
  const QUrl url(qs(*server.headplane_url), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::optional<QString> serverUrlText(const bn::ServerState& server) {
  // An empty URL yields none before any parsing.
  if (server.url.empty()) return std::nullopt;
  const QUrl url(qs(server.url), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  // FullyEncoded writes non-ASCII parts percent-encoded, so the copied text is the parser's form,
  // not the stored string.
  return url.toString(QUrl::FullyEncoded);
}

QString apiDotHelp(const bn::ServerState& server) {
  if (server.api_ok) {
    QString help = QStringLiteral("API verbunden");
    if (server.version) help += QStringLiteral(" – Headscale ") + qs(*server.version);
    return help;
  }
  // Without a stored error text the generic label is used.
  return server.api_error ? qs(*server.api_error) : QStringLiteral("API-Fehler");
}

// A 6 × 6 filled circle: green while the API answers, orange otherwise.
class ServerHeader::ApiDot final : public QWidget {
 public:
  explicit ApiDot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }
  void setOk(bool ok) {
    ok_ = ok;
    // update() schedules a repaint with the new colour.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ok_ ? colors::online(palette()) : style::named(style::Named::Orange, palette()));
    painter.drawEllipse(QRectF(0, 0, 6, 6));
  }

 private:
  bool ok_ = false;
};

ServerHeader::ServerHeader(AppModel& model, const bn::ServerState& server, QWidget* parent)
    : QWidget(parent), model_(model), name_(style::plainLabel(QString(), this)), dot_(new ApiDot(this)),
      button_(new QToolButton(this)), menu_(new QMenu(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 8, 2, 2);
  layout->setSpacing(5);
  QFont header_font = style::font(style::TextStyle::Caption, QFont::DemiBold);
  name_->setFont(header_font);
  // Inside the list the label's text role is Text (it takes the list's
  // background role), elsewhere WindowText: both are faint.
  style::setTextColor(*name_, style::secondary(palette()));
  name_->setTextInteractionFlags(Qt::NoTextInteraction);
  layout->addWidget(name_, 0, Qt::AlignVCenter);
  layout->addWidget(dot_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  button_->setIcon(symbolIcon("ellipsis.circle"));
  button_->setIconSize(QSize(14, 14));
  button_->setAutoRaise(true);
  button_->setPopupMode(QToolButton::InstantPopup);
  // Hides the drop-down arrow that a button with a menu gets, together with its width.
  button_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  button_->setMenu(menu_);
  button_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(button_, 0, Qt::AlignVCenter);
  connect(menu_, &QMenu::aboutToShow, this, &ServerHeader::fillMenu);
  // Fills the label and the dot, and sets server_ for the first time.
  setServer(server);
}

void ServerHeader::setServer(const bn::ServerState& server) {
  server_ = server;
  name_->setText(qs(server_.name));
  // The dot shows only for a server with an API configured; its colour and tooltip are updated
  // even while it is hidden.
  dot_->setVisible(server_.api_configured);
  static_cast<ApiDot*>(dot_)->setOk(server_.api_ok);
  dot_->setToolTip(style::plainToolTip(apiDotHelp(server_)));
}

void ServerHeader::fillMenu() {
  // Cleared first, as this runs each time the menu opens; clear() also deletes the previous
  // actions and their connections.
  menu_->clear();
  // The lambdas check this QPointer before each use, so an action fired after the model is gone
  // does nothing.
  const QPointer<AppModel> model(&model_);
  if (const auto url = headplaneUrl(server_)) {
    // The URL is captured by value when the menu is built.
    connect(menu_->addAction(QStringLiteral("Headplane öffnen")), &QAction::triggered, menu_,
            [url = *url] { QDesktopServices::openUrl(url); });
  }
  if (const auto text = serverUrlText(server_)) {
    connect(menu_->addAction(QStringLiteral("Server-URL kopieren")), &QAction::triggered, menu_,
            [model, text = utf8(*text)] {
              if (model) model->copy(text, "URL");
            });
  }
  if (!server_.api_configured) {
    connect(menu_->addAction(QStringLiteral("API-Key hinterlegen …")), &QAction::triggered, menu_,
            [model] {
              if (!model) return;
              // Opens the settings at their server page, only if the model has a window router.
              if (WindowRouter* router = model->windowRouter()) router->openSettings(QStringLiteral("server"));
            });
  }
}

} // namespace tdw::app
