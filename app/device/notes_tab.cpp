/*
 * Builds three form sections whose editors write into a shared MetaDraft: names, free notes and
 * web links. Each user edit goes through draft_.edit, and MetaDraft::set decides whether changed
 * fires. The link rows are rebuilt from the draft's web_links after every add or remove. Each
 * row's lambdas capture its position. Typing in a link field edits that position in place without
 * a rebuild.
 */
#include "device/notes_tab.h"

#include <QHBoxLayout>

#include "device/access_fields.h"
#include "device/form_section.h"
#include "device/meta_draft.h"
#include "kit/style.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

// Bounds the height in whole text lines: line spacing times the count, plus the document margin
// and frame on both sides. Example: spacing 16, margin 4 and frame 1 give 5 * 16 + 10 = 90 pixels
// minimum.
void fitLines(QPlainTextEdit& edit, int min_lines, int max_lines) {
  const int line = edit.fontMetrics().lineSpacing();
  const int chrome = 2 * static_cast<int>(edit.document()->documentMargin()) + 2 * edit.frameWidth();
  edit.setMinimumHeight(min_lines * line + chrome);
  edit.setMaximumHeight(max_lines * line + chrome);
}

} // namespace

NotesTab::NotesTab(const bn::Device& device, MetaDraft& draft, QWidget* parent)
    : QWidget(parent),
      draft_(draft),
      alias_(new QLineEdit),
      group_(new QLineEdit),
      notes_(new QPlainTextEdit),
      add_link_(new QToolButton) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  const bn::DeviceMeta& meta = draft_.value();

  auto* names = new FormSection(QString(), this);
  alias_->setText(textFromOptional(meta.alias));
  alias_->setAlignment(Qt::AlignRight);
  group_->setText(textFromOptional(meta.group));
  group_->setPlaceholderText(QStringLiteral("z. B. Praxis Dr. Wagner"));
  group_->setAlignment(Qt::AlignRight);
  names->addRow(QStringLiteral("Anzeigename"), alias_);
  names->addRow(QStringLiteral("Kunde/Gruppe"), group_);
  // textEdited fires only for user edits, not for the setText calls above, so filling the fields
  // writes nothing back to the draft.
  connect(alias_, &QLineEdit::textEdited, this, [this](const QString& text) {
    draft_.edit([&text](bn::DeviceMeta& m) { m.alias = optionalFromText(text); });
  });
  connect(group_, &QLineEdit::textEdited, this, [this](const QString& text) {
    draft_.edit([&text](bn::DeviceMeta& m) { m.group = optionalFromText(text); });
  });
  column->addWidget(names);

  auto* notes = new FormSection(QStringLiteral("Notizen"), this);
  notes_->setPlainText(qs(meta.notes));
  notes_->setPlaceholderText(QStringLiteral("Was man über dieses Gerät wissen sollte …"));
  notes_->setAccessibleName(QStringLiteral("Notizen"));
  notes_->setFrameShape(QFrame::NoFrame);
  notes_->setTabChangesFocus(true);
  fitLines(*notes_, 5, 14);
  notes->addWideRow(notes_);
  // textChanged also fires for programmatic changes, but it is connected after setPlainText, so
  // the initial load does not reach the draft.
  connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
    // The text is converted once and captured by value for the edit.
    draft_.edit([text = utf8(notes_->toPlainText())](bn::DeviceMeta& m) { m.notes = text; });
  });
  column->addWidget(notes);

  auto* links = new FormSection(QStringLiteral("Web-Links"), this);
  auto* links_widget = new QWidget;
  links_box_ = new QVBoxLayout(links_widget);
  links_box_->setContentsMargins(0, 0, 0, 0);
  links_box_->setSpacing(6);
  // The row is kept so rebuildLinks can hide it while the list is empty.
  links_row_ = links->addWideRow(links_widget);
  add_link_->setText(QStringLiteral("Link hinzufügen"));
  add_link_->setIcon(symbolIcon("plus"));
  add_link_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  add_link_->setAutoRaise(true);
  add_link_->setCursor(Qt::PointingHandCursor);
  auto* add_row = new QHBoxLayout;
  add_row->setContentsMargins(0, 0, 0, 0);
  add_row->addWidget(add_link_);
  add_row->addStretch(1);
  links->addWideRow(add_row);
  links->setFooter(QStringLiteral("{host} wird durch die Tailscale-IP ersetzt. Der erste Link öffnet sich bei „Web“."));
  connect(add_link_, &QToolButton::clicked, this, [this] {
    // A new link starts with an empty title and a URL holding the host placeholder; the rebuild
    // shows its row.
    draft_.edit([](bn::DeviceMeta& m) { m.web_links.push_back(bn::WebLink{"", "http://{host}"}); });
    rebuildLinks();
  });
  column->addWidget(links);
  column->addStretch(1);

  setDevice(device);
  // Builds the link rows for the links already in the draft.
  rebuildLinks();
}

// Only the alias placeholder depends on the device; the fields are not reloaded from the draft
// here.
void NotesTab::setDevice(const bn::Device& device) { alias_->setPlaceholderText(qs(device.given_name)); }

void NotesTab::rebuildLinks() {
  // Old rows go later: this may run from a click on one of their buttons.
  while (QLayoutItem* item = links_box_->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      // Hiding takes the row off screen at once, while deletion waits until control returns to the
      // event loop.
      row->hide();
      row->deleteLater();
    }
    // Deletes only the layout item wrapper; the widget is freed by deleteLater.
    delete item;
  }
  link_rows_.clear();
  const auto& links = draft_.value().web_links;
  // With no links, the whole card row is hidden, leaving only the add button.
  links_row_->setVisible(!links.empty());
  for (std::size_t i = 0; i < links.size(); ++i) {
    auto* row_widget = new QWidget;
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    LinkRow link{new QLineEdit(qs(links[i].title)), new QLineEdit(qs(links[i].url)), new QToolButton};
    link.title->setPlaceholderText(QStringLiteral("Titel"));
    link.title->setAccessibleName(QStringLiteral("Titel"));
    link.title->setFixedWidth(90);
    link.url->setPlaceholderText(QStringLiteral("http://{host}:8080"));
    link.url->setAccessibleName(QStringLiteral("URL"));
    link.remove->setIcon(symbolIcon("minus.circle"));
    link.remove->setToolTip(QStringLiteral("Link entfernen"));
    link.remove->setAutoRaise(true);
    link.remove->setCursor(Qt::PointingHandCursor);
    row->addWidget(link.title);
    row->addWidget(link.url, 1);
    row->addWidget(link.remove);
    // The captured index stays in step with the draft until the next rebuild, which every add and
    // remove triggers.
    connect(link.title, &QLineEdit::textEdited, this, [this, i](const QString& text) { editLink(i, true, text); });
    connect(link.url, &QLineEdit::textEdited, this, [this, i](const QString& text) { editLink(i, false, text); });
    connect(link.remove, &QToolButton::clicked, this, [this, i] {
      draft_.edit([i](bn::DeviceMeta& m) {
        // The bounds check leaves the list unchanged if the index no longer exists.
        if (i < m.web_links.size()) m.web_links.erase(m.web_links.begin() + static_cast<std::ptrdiff_t>(i));
      });
      rebuildLinks();
    });
    links_box_->addWidget(row_widget);
    link_rows_.push_back(link);
  }
}

void NotesTab::editLink(std::size_t index, bool title, const QString& text) {
  draft_.edit([&](bn::DeviceMeta& m) {
    // An index past the end changes nothing, so set sees an equal record and emits no change.
    if (index >= m.web_links.size()) return;
    (title ? m.web_links[index].title : m.web_links[index].url) = utf8(text);
  });
}

} // namespace tdw::app
