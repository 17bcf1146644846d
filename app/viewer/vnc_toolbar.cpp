/*
 * Builds the viewer's toolbar from left to right: a two-button scaling control, pull-down menus
 * for quality and clipboard, and plain buttons. An expanding spacer then pushes the statistics
 * label and the last two buttons to the right edge. A click only calls the matching
 * VncToolbarActions callback and skips empty ones; the toolbar keeps no state of its own beyond
 * Qt's check marks. What it shows is set from outside through showScale, showQuality and
 * showStats, and none of these calls a callback.
 */
#include "viewer/vnc_toolbar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "model/quality_levels.h"
#include "model/symbols.h"
#include "viewer/vnc_view_state.h"

namespace tdw::app {
namespace {

// Unlike addButton, this gives the button no object name and parents it to the scaling container,
// so button() cannot find it.
QToolButton* segment(QWidget* parent, const char* symbol, const QString& name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbolIcon(symbol));
  button->setCheckable(true);
  button->setAutoRaise(false);
  button->setAccessibleName(name);
  button->setToolTip(tip);
  return button;
}

} // namespace

VncToolbar::VncToolbar(VncToolbarActions actions, QWidget* parent)
    : QToolBar(QStringLiteral("Werkzeuge"), parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("vnc"));
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setContextMenuPolicy(Qt::PreventContextMenu);
  // Together with the prevented context menu, this leaves the user no way to hide the toolbar.
  toggleViewAction()->setVisible(false);

  // "scale": a two-segment control.
  auto* scale = new QWidget(this);
  scale->setObjectName(QStringLiteral("scale"));
  scale->setAccessibleName(QStringLiteral("Skalierung"));
  auto* scale_layout = new QHBoxLayout(scale);
  scale_layout->setContentsMargins(0, 0, 0, 0);
  scale_layout->setSpacing(0);
  fit_ = segment(scale, "arrow.down.right.and.arrow.up.left", QStringLiteral("Einpassen"),
                 QStringLiteral("An Fenster anpassen"));
  pixel_ = segment(scale, "1.square", QStringLiteral("Originalgröße"), QStringLiteral("Originalgröße (pixelgenau)"));
  auto* group = new QButtonGroup(scale);
  group->setExclusive(true);
  // The ids are what the idClicked handler compares, and 0 means fit to window. idClicked comes
  // only from clicks, not from setChecked, so showScale does not loop back into setScaleToFit.
  group->addButton(fit_, 0);
  group->addButton(pixel_, 1);
  scale_layout->addWidget(fit_);
  scale_layout->addWidget(pixel_);
  addWidget(scale);
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    if (actions_.setScaleToFit) actions_.setScaleToFit(id == 0);
  });

  // "quality": a pull-down menu of the levels.
  QToolButton* quality = addButton("quality", QStringLiteral("Qualität"), "dial.medium", QStringLiteral("Bildqualität"));
  quality_menu_ = new QMenu(quality);
  // Each level becomes a checkable entry that carries its value as data, which showQuality later
  // matches. The entries share no action group, so a click toggles only its own check mark until
  // showQuality resets them all.
  for (const QualityLevel& level : kQualityLevels) {
    QAction* entry = quality_menu_->addAction(QString::fromUtf8(level.title));
    entry->setCheckable(true);
    entry->setData(level.value);
    // The value is captured by copy in this iteration, so each entry reports its own level.
    connect(entry, &QAction::triggered, this, [this, value = level.value] {
      if (actions_.setQuality) actions_.setQuality(value);
    });
  }
  quality->setMenu(quality_menu_);
  // InstantPopup opens the menu on press, and the button itself has no action; the clipboard
  // button below works the same way.
  quality->setPopupMode(QToolButton::InstantPopup);

  QToolButton* cad =
      addButton("cad", QStringLiteral("Strg-Alt-Entf"), "keyboard", QStringLiteral("Strg+Alt+Entf senden"));
  connect(cad, &QToolButton::clicked, this, [this] {
    if (actions_.sendCtrlAltDel) actions_.sendCtrlAltDel();
  });

  QToolButton* clipboard =
      addButton("clipboard", QStringLiteral("Zwischenablage"), "doc.on.clipboard",
                QStringLiteral("Zwischenablage senden oder tippen (z. B. für Login-Masken)"));
  clipboard_menu_ = new QMenu(clipboard);
  connect(clipboard_menu_->addAction(QStringLiteral("Zwischenablage senden")), &QAction::triggered, this,
          [this] {
            if (actions_.sendClipboard) actions_.sendClipboard();
          });
  connect(clipboard_menu_->addAction(QStringLiteral("Zwischenablage als Tastatureingabe tippen")),
          &QAction::triggered, this, [this] {
            if (actions_.typeClipboard) actions_.typeClipboard();
          });
  clipboard->setMenu(clipboard_menu_);
  clipboard->setPopupMode(QToolButton::InstantPopup);

  QToolButton* resize =
      addButton("resize", QStringLiteral("Auflösung"), "rectangle.expand.vertical",
                QStringLiteral("Remote-Auflösung an Fenstergröße anpassen (wenn der Server es unterstützt)"));
  connect(resize, &QToolButton::clicked, this, [this] {
    if (actions_.resizeRemote) actions_.resizeRemote();
  });

  // The spacer takes all free width, which places everything added after it at the right edge.
  auto* space = new QWidget(this);
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(space);

  // "stats": the statistics line, right-aligned, 190 pixels wide.
  stats_ = new QLabel(this);
  stats_->setObjectName(QStringLiteral("stats"));
  stats_->setAccessibleName(QStringLiteral("Status"));
  stats_->setTextFormat(Qt::PlainText);
  stats_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The fixed width keeps the buttons to its right from shifting as the text length changes.
  stats_->setFixedWidth(190);
  // A small regular font whose digits all have one width, so that the
  // line does not jitter from second to second.
  QFont small = font();
  // Scales the toolbar font by 11/13, so a 13-point font gives an 11-point label.
  small.setPointSizeF(font().pointSizeF() * 11.0 / 13.0);
  small.setWeight(QFont::Normal);
  small.setStyleHint(QFont::SansSerif);
  stats_->setFont(small);
  // This role gives the statistics a dimmer colour than the buttons.
  stats_->setForegroundRole(QPalette::PlaceholderText);
  addWidget(stats_);

  QToolButton* again = addButton("reconnect", QStringLiteral("Neu verbinden"), "arrow.clockwise",
                                 QStringLiteral("Neu verbinden"));
  connect(again, &QToolButton::clicked, this, [this] {
    if (actions_.reconnect) actions_.reconnect();
  });
  QToolButton* full = addButton("fullscreen", QStringLiteral("Vollbild"), "arrow.up.left.and.arrow.down.right",
                                QStringLiteral("Vollbild (Strg+Super+F)"));
  connect(full, &QToolButton::clicked, this, [this] {
    if (actions_.toggleFullScreen) actions_.toggleFullScreen();
  });
}

// The object name taken from item is the key that button() looks up. The label serves as text and
// accessible name, although the toolbar shows icons only.
QToolButton* VncToolbar::addButton(const char* item, const QString& label, const char* symbol, const QString& tip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(item));
  button->setIcon(symbolIcon(symbol));
  button->setText(label);
  button->setAccessibleName(label);
  button->setToolTip(tip);
  button->setAutoRaise(false);
  addWidget(button);
  return button;
}

QToolButton* VncToolbar::button(const char* item) const {
  // Searches direct children only, which covers the buttons from addButton. An unknown item gives
  // null.
  return findChild<QToolButton*>(QString::fromLatin1(item), Qt::FindDirectChildrenOnly);
}

void VncToolbar::showScale(bool fit) {
  // An exclusive group refuses to uncheck its checked button, so going from fit to pixel it is the
  // second call that moves the check. Going the other way, the first call does it.
  fit_->setChecked(fit);
  pixel_->setChecked(!fit);
}

void VncToolbar::showQuality(std::uint8_t quality) {
  // Each entry whose stored value equals quality ends up checked and every other entry unchecked.
  // A value no level has leaves the menu with no check.
  for (QAction* entry : quality_menu_->actions()) entry->setChecked(entry->data().toInt() == quality);
}

void VncToolbar::showStats(const QString& text) { stats_->setText(text); }

} // namespace tdw::app
