/*
 * Lays out the administration tab's sections in one column and sends every edit through run(),
 * which counts operations in busy_, starts an admin_ops call and, on success, waits for a queued
 * API refresh before ending. setDevice takes each new snapshot, while the route toggles show
 * pending_routes_ as long as route switches are unsettled and the snapshot's approved routes
 * otherwise. Destructive actions go through a single confirmation box.
 */
#include "device/admin_tab.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QVBoxLayout>

#include "device/admin_rules.h"
#include "device/form_section.h"
#include "device/overview_tab.h"
#include "device/queued_refresh.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/menu_text.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// A flat, left-aligned button that fills a wide form row.
QPushButton* plainButton(const QString& text) {
  auto* button = new QPushButton(text);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0px;"));
  return button;
}

// Only the text colour changes; the red is taken from the button's current palette.
void makeDestructive(QPushButton& button) {
  QPalette palette = button.palette();
  palette.setColor(QPalette::ButtonText, style::named(style::Named::Red, palette));
  button.setPalette(palette);
}

// The field takes all spare width (stretch 1) and the button keeps its own.
QHBoxLayout* fieldWithButton(QLineEdit* field, QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  field->setAlignment(Qt::AlignRight);
  row->addWidget(field, 1);
  row->addWidget(button);
  return row;
}

} // namespace

AdminTab::AdminTab(AppModel& model, const bn::Device& device, QWidget* parent)
    : QWidget(parent),
      model_(model),
      device_(device),
      name_(new QLineEdit),
      rename_button_(new QPushButton(QStringLiteral("Umbenennen"))),
      tags_(new QLineEdit),
      tags_button_(new QPushButton(QStringLiteral("Setzen"))),
      key_label_(style::plainLabel(QString())),
      disable_expiry_(plainButton(QStringLiteral("Ablauf deaktivieren"))),
      expire_(plainButton(QStringLiteral("Abmelden …"))),
      delete_(plainButton(QStringLiteral("Aus Headscale löschen …"))),
      column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(18);

  auto* names = new FormSection(QStringLiteral("Name und Tags"), this);
  name_->setAccessibleName(QStringLiteral("Name"));
  tags_->setAccessibleName(QStringLiteral("Tags"));
  tags_->setPlaceholderText(QStringLiteral("tag:server"));
  names->addRow(QStringLiteral("Name"), fieldWithButton(name_, rename_button_));
  names->addRow(QStringLiteral("Tags"), fieldWithButton(tags_, tags_button_));
  // Both fields end at the same place: the buttons are equally wide.
  const int button_width = std::max(rename_button_->sizeHint().width(), tags_button_->sizeHint().width());
  rename_button_->setFixedWidth(button_width);
  tags_button_->setFixedWidth(button_width);
  column_->addWidget(names);
  connect(name_, &QLineEdit::textChanged, this, &AdminTab::updateControls);
  connect(tags_, &QLineEdit::textChanged, this, &AdminTab::updateControls);
  connect(rename_button_, &QPushButton::clicked, this, &AdminTab::rename);
  connect(tags_button_, &QPushButton::clicked, this, &AdminTab::saveTags);
  // Return acts also while another operation runs (the busy state holds
  // back only the two buttons); the operations are counted, so overlapping
  // ones each finish on their own.
  connect(name_, &QLineEdit::returnPressed, this, &AdminTab::rename);
  connect(tags_, &QLineEdit::returnPressed, this, &AdminTab::saveTags);

  auto* login = new FormSection(QStringLiteral("Anmeldung"), this);
  login->addRow(QStringLiteral("Schlüssel"), key_label_);
  // The row is kept so setDevice can hide it for devices without a key expiry.
  disable_expiry_row_ = login->addWideRow(disable_expiry_);
  login->addWideRow(expire_);
  login->setFooter(QStringLiteral("Abmelden lässt den Schlüssel sofort ablaufen, das Gerät muss sich neu anmelden."));
  column_->addWidget(login);
  connect(disable_expiry_, &QPushButton::clicked, this, &AdminTab::disableExpiry);
  connect(expire_, &QPushButton::clicked, this, &AdminTab::askExpire);

  auto* removal = new FormSection(QString(), this);
  makeDestructive(*delete_);
  removal->addWideRow(delete_);
  column_->addWidget(removal);
  connect(delete_, &QPushButton::clicked, this, &AdminTab::askDelete);
  column_->addStretch(1);

  // Filled once, when the tab comes on screen; later snapshots leave the fields alone.
  name_->setText(qs(device_.given_name));
  tags_->setText(admin_rules::joinedTags(device_.tags));
  // Runs after the first fill so placeholder, key label, routes and button states come from the
  // same snapshot.
  setDevice(device);
}

void AdminTab::setDevice(const bn::Device& device) {
  device_ = device;
  name_->setPlaceholderText(qs(device_.given_name));
  key_label_->setText(keyExpiryText(device_));
  disable_expiry_row_->setVisible(device_.expiry.has_value());
  // A snapshot that already shows what was sent settles the pending list.
  if (pending_routes_ && route_operations_ == 0) {
    auto sent = *pending_routes_;
    auto seen = device_.approved_routes;
    std::sort(sent.begin(), sent.end());
    std::sort(seen.begin(), seen.end());
    if (sent == seen) {
      pending_routes_.reset();
      accepted_routes_.reset();
    }
  }
  rebuildRoutes();
  updateControls();
}

const std::vector<std::string>& AdminTab::shownRoutes() const {
  return pending_routes_ ? *pending_routes_ : device_.approved_routes;
}

void AdminTab::rebuildRoutes() {
  // The section is rebuilt only when the available routes change, order included; otherwise only
  // the check marks are updated.
  if (device_.available_routes != route_list_) {
    route_list_ = device_.available_routes;
    toggles_.clear();
    // Deleting the section also deletes its checkboxes, so toggles_ is cleared first and holds no
    // dangling pointers.
    delete routes_;
    routes_ = nullptr;
    if (!route_list_.empty()) {
      routes_ = new FormSection(QStringLiteral("Routen"), this);
      for (const std::string& route : route_list_) {
        auto* toggle = new QCheckBox(menuText(admin_rules::routeLabel(route)));
        toggle->setFont(style::monospace());
        routes_->addWideRow(toggle);
        toggles_[route] = toggle;
        // The route is captured by value, so the handler does not depend on route_list_ after a
        // rebuild.
        connect(toggle, &QCheckBox::clicked, this, [this, route](bool on) { setRoute(route, on); });
      }
      // Index 1 places the routes between "Name und Tags" and "Anmeldung".
      column_->insertWidget(1, routes_);
    }
  }
  const auto& shown = shownRoutes();
  for (auto& [route, toggle] : toggles_) {
    // setChecked does not emit clicked, so refreshing the marks never starts setRoute.
    toggle->setChecked(std::find(shown.begin(), shown.end(), route) != shown.end());
  }
}

void AdminTab::updateControls() {
  const QString name = name_->text();
  // The raw text is compared here but the trimmed text in rename(), so "box " beside a name "box"
  // enables the button while rename() sends nothing.
  rename_button_->setEnabled(!busy() && !admin_rules::trimmedName(name).isEmpty() && name != qs(device_.given_name));
  // The comparison is with the joined form, so "a,b" against tags {a,b} enables the button
  // although the tags are the same.
  tags_button_->setEnabled(!busy() && tags_->text() != admin_rules::joinedTags(device_.tags));
}

QCheckBox* AdminTab::routeToggle(const std::string& route) const {
  const auto found = toggles_.find(route);
  return found == toggles_.end() ? nullptr : found->second;
}

QWidget* AdminTab::routesSection() const { return routes_; }

void AdminTab::rename() {
  const QString trimmed = admin_rules::trimmedName(name_->text());
  if (trimmed.isEmpty() || trimmed == qs(device_.given_name)) return;
  const std::string name = utf8(trimmed);
  // Capturing by reference works because run calls the operation before it returns and does not
  // keep it.
  run([&](admin_ops::Done done) {
    return admin_ops::renameNode(model_, device_.server_id, device_.node_id, name, "Umbenannt in " + name,
                                 std::move(done));
  });
}

void AdminTab::saveTags() {
  run([&](admin_ops::Done done) {
    return admin_ops::setTags(model_, device_.server_id, device_.node_id, admin_rules::splitTags(tags_->text()),
                              "Tags gesetzt", std::move(done));
  });
}

void AdminTab::setRoute(const std::string& route, bool on) {
  // Building on shownRoutes lets a second quick switch extend the first one's pending list instead
  // of the older snapshot.
  std::vector<std::string> routes = admin_rules::routesWith(shownRoutes(), route, on);
  pending_routes_ = routes;
  // Counting before the rebuild keeps setDevice from settling the pending list while this switch
  // runs.
  ++route_operations_;
  rebuildRoutes();
  const std::string message = "Route " + route + (on ? " freigegeben" : " entzogen");
  run(
      [&](admin_ops::Done done) {
        return admin_ops::approveRoutes(model_, device_.server_id, device_.node_id, routes, message, std::move(done));
      },
      [this, routes](bool ok) {
        --route_operations_;
        if (ok) accepted_routes_ = routes;
        if (route_operations_ > 0) return;
        if (ok && !model_.lastError()) {
          // The refreshed snapshot after the last switch is the server's state.
          pending_routes_.reset();
          accepted_routes_.reset();
        } else {
          pending_routes_ = accepted_routes_;
        }
        rebuildRoutes();
      });
}

void AdminTab::disableExpiry() {
  run([&](admin_ops::Done done) {
    return admin_ops::disableExpiry(model_, device_.server_id, device_.node_id, "Schlüsselablauf deaktiviert",
                                    std::move(done));
  });
}

void AdminTab::askExpire() {
  // Name and ids are copied so that a later confirmation acts on the device shown when it was
  // asked, even after setDevice replaces device_.
  const std::string name = device_.name;
  confirm(QStringLiteral("Schlüssel von „") + qs(name) + QStringLiteral("“ sofort ablaufen lassen?"),
          QStringLiteral("Das Gerät verliert die Verbindung und muss sich neu anmelden."), QStringLiteral("Abmelden"),
          [this, name, server = device_.server_id, node = device_.node_id] {
            run([&](admin_ops::Done done) {
              return admin_ops::expireNode(model_, server, node, name + " abgemeldet", std::move(done));
            });
          });
}

void AdminTab::askDelete() {
  const std::string name = device_.name;
  confirm(QStringLiteral("„") + qs(name) + QStringLiteral("“ wirklich aus Headscale löschen?"),
          QStringLiteral("Das Gerät muss danach neu registriert werden."), QStringLiteral("Löschen"),
          [this, name, server = device_.server_id, node = device_.node_id] {
            run([&](admin_ops::Done done) {
              return admin_ops::deleteNode(model_, server, node, name + " gelöscht", std::move(done));
            });
          });
}

void AdminTab::confirm(const QString& title, const QString& message, const QString& action,
                       std::function<void()> then) {
  // Closing the old box deletes it through WA_DeleteOnClose, and the QPointer then reads null.
  if (confirmation_) confirmation_->close();
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tidewell"), title, QMessageBox::NoButton, this);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(message);
  QPushButton* act = box->addButton(action, QMessageBox::DestructiveRole);
  box->addButton(QMessageBox::Cancel);
  // Cancel is the default, so Return does not trigger the destructive action.
  box->setDefaultButton(QMessageBox::Cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Only the action button runs the continuation; Cancel just closes the box.
  connect(box, &QMessageBox::buttonClicked, this, [act, then = std::move(then)](QAbstractButton* clicked) {
    if (clicked == act) then();
  });
  confirmation_ = box;
  box->open();
}

void AdminTab::run(const Operation& operation, std::function<void(bool)> finished) {
  // Counting before the start disables both buttons at once through updateControls.
  ++busy_;
  updateControls();
  // Through the QPointer, end does nothing once the tab is destroyed, while the model's refresh
  // still runs.
  QPointer<AdminTab> self(this);
  auto end = [self, finished = std::move(finished)](bool ok) {
    if (!self) return;
    --self->busy_;
    if (finished) finished(ok);
    self->updateControls();
  };
  // The model carries the outcome: its toast and refresh outlive this tab.
  AppModel* model = &model_;
  // A failure ends at once with false; a success ends only when the queued refresh calls back.
  const bool started = operation([model, end](bool ok) {
    if (!ok) {
      end(false);
      return;
    }
    refreshWithApiWhenFree(*model, [end] { end(true); });
  });
  // An operation that could not start releases its busy count immediately.
  if (!started) end(false);
}

} // namespace tdw::app
