/*
 * Shows one row per local login profile and rebuilds all rows whenever setProfiles receives a list
 * different from the last one. Each row holds a mark (a check for the active profile, a ring
 * otherwise), the tailnet, the account and, for inactive profiles only, a "Wechseln" button that
 * emits switchRequested with that row's profile.
 */
#include "kit/style.h"
#include "settings/local_profiles_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/colors.h"
#include "model/qt_text.h"
#include "settings/pane_style.h"
#include "settings/status_symbol.h"

namespace tdw::app {

LocalProfilesBox::LocalProfilesBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Lokaler Tailscale-Client"), parent), rows_(new QVBoxLayout) {
  setObjectName(QStringLiteral("localProfiles"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(6);
  rows_->setSpacing(6);
  rows_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(rows_);
  layout->addWidget(pane_style::note(
      QStringLiteral("Verbindungen gehen immer über das aktive Profil. Weitere Profile legst du mit "
                     "`tailscale login --login-server=…` an.")));
}

void LocalProfilesBox::setProfiles(const std::vector<bindings::LocalProfile>& profiles) {
  // An equal list returns here, so repeated identical updates leave the rows and their buttons
  // untouched.
  if (profiles == profiles_) return;
  profiles_ = profiles;
  // Each row is a nested layout. Its widgets are deleted one by one before the row item, because
  // deleting a layout does not delete the widgets it arranges. Stretch items have no widget, and
  // deleting their null widget does nothing.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QLayout* row = item->layout()) {
      while (QLayoutItem* part = row->takeAt(0)) {
        delete part->widget();
        delete part;
      }
    }
    delete item;
  }
  // Marks are drawn at the widget's device pixel ratio so the 14-pixel symbols stay sharp.
  const qreal ratio = devicePixelRatioF();
  const QColor inactive = style::opaque(style::Role::Secondary, palette());
  for (const bindings::LocalProfile& profile : profiles_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* mark = new QLabel;
    mark->setPixmap(profile.active ? status_symbol::check(colors::online(), 14, ratio)
                                   : status_symbol::ring(inactive, 14, ratio));
    row->addWidget(mark);
    QLabel* tailnet = style::plainLabel(qs(profile.tailnet));
    tailnet->setObjectName(QStringLiteral("tailnet"));
    style::scaleFont(*tailnet, 1.0, profile.active ? QFont::DemiBold : QFont::Normal);
    row->addWidget(tailnet);
    QLabel* account = style::plainLabel(qs(profile.account));
    pane_style::tone(*account, style::Role::Secondary);
    row->addWidget(account);
    row->addStretch(1);
    if (!profile.active) {
      auto* change = new QPushButton(QStringLiteral("Wechseln"));
      change->setObjectName(QStringLiteral("switch"));
      style::scaleFont(*change, 0.9, QFont::Normal);
      // The lambda copies the profile, so the signal still carries it after profiles_ is replaced.
      connect(change, &QPushButton::clicked, this, [this, profile] { emit switchRequested(profile); });
      row->addWidget(change);
    }
    rows_->addLayout(row);
  }
}

} // namespace tdw::app
