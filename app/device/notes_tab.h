#pragma once

// The inspector's "Notizen" tab: alias, customer or group, free notes and
// the device's web links, all edited in the inspector's draft (saved by
// the inspector). Links are addressed by their position in the list.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class MetaDraft;

class NotesTab final : public QWidget {
  Q_OBJECT
 public:
  NotesTab(const bn::Device& device, MetaDraft& draft, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  QLineEdit* aliasField() const { return alias_; }
  QLineEdit* groupField() const { return group_; }
  QPlainTextEdit* notesField() const { return notes_; }
  QToolButton* addLinkButton() const { return add_link_; }
  // The fields and remove button of the link row at `index`.
  struct LinkRow {
    QLineEdit* title;
    QLineEdit* url;
    QToolButton* remove;
  };
  const std::vector<LinkRow>& linkRows() const { return link_rows_; }

 private:
  void rebuildLinks();
  void editLink(std::size_t index, bool title, const QString& text);

  MetaDraft& draft_;
  QLineEdit* alias_;
  QLineEdit* group_;
  QPlainTextEdit* notes_;
  QVBoxLayout* links_box_ = nullptr;
  QWidget* links_row_ = nullptr;
  QToolButton* add_link_;
  std::vector<LinkRow> link_rows_;
};

} // namespace tdw::app
