/*
 * Builds the Info pane: a fixed logo, name and description, plus two selectable lines refilled
 * from the model each time its snapshot changes. The line texts come from free functions, so they
 * can be formed without any widget.
 */
#include "kit/style.h"
#include "settings/about_settings.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "kit/logo_mark.h"
#include "model/qt_text.h"
#include "model/settings_ops.h"
#include "settings/pane_style.h"

namespace tdw::app {

// An empty app version and no core version give "Version ? · Core ?".
QString aboutVersionLine(const QString& app_version, const std::optional<std::string>& core_version) {
  const QString app = app_version.isEmpty() ? QStringLiteral("?") : app_version;
  const QString core = core_version ? qs(*core_version) : QStringLiteral("?");
  return QStringLiteral("Version ") + app + QStringLiteral(" · Core ") + core;
}

QString aboutClientLine(const bindings::LocalState& local) {
  // A missing client version reads "?", and a missing path leaves nothing after the " · ".
  return QStringLiteral("Tailscale ") + (local.version ? qs(*local.version) : QStringLiteral("?")) +
         QStringLiteral(" · ") + (local.cli_path ? qs(*local.cli_path) : QString());
}

// Both labels start empty and get their text from showLines.
AboutSettings::AboutSettings(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      version_(style::plainLabel(QString())),
      client_(style::plainLabel(QString())) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(30, 30, 30, 30);
  layout->setSpacing(12);
  // Matching stretches here and after the last widget keep the block vertically centred.
  layout->addStretch(1);
  layout->addWidget(new LogoMark(96), 0, Qt::AlignHCenter);

  QLabel* name = style::plainLabel(QStringLiteral("Tidewell"));
  style::scaleFont(*name, 2.0, QFont::DemiBold);
  layout->addWidget(name, 0, Qt::AlignHCenter);

  QLabel* description =
      style::plainLabel(QStringLiteral("Tidewell – schnell zu jedem Gerät im Tailnet."));
  pane_style::tone(*description, style::Role::Secondary);
  layout->addWidget(description, 0, Qt::AlignHCenter);

  version_->setObjectName(QStringLiteral("versionLine"));
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pane_style::callout(*version_);
  layout->addWidget(version_, 0, Qt::AlignHCenter);

  client_->setObjectName(QStringLiteral("clientLine"));
  client_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  client_->setWordWrap(true);
  // Added without a layout alignment, the label spans the full width so it can wrap, and centres
  // its text itself.
  client_->setAlignment(Qt::AlignHCenter);
  pane_style::caption(*client_, style::Role::Tertiary);
  layout->addWidget(client_);
  layout->addStretch(1);

  // Connected before the first fill, so a snapshot arriving later replaces the initial text.
  connect(&model_, &AppModel::snapshotChanged, this, &AboutSettings::showLines);
  showLines();
}

void AboutSettings::showLines() {
  version_->setText(aboutVersionLine(QCoreApplication::applicationVersion(), coreVersion(model_)));
  const auto& snapshot = model_.snapshot();
  // Without a snapshot the client line is hidden and its text cleared, so stale data never shows.
  client_->setVisible(snapshot.has_value());
  client_->setText(snapshot ? aboutClientLine(snapshot->local) : QString());
}

} // namespace tdw::app
