/*
 * Builds the common frame of the administration sheets and keeps each sheet's height fitted to its
 * content. makeSheet sets up the dialog, creates its vertical layout and heading, and attaches a
 * SheetSizer. The SheetSizer watches the dialog's own layout-request and show events and fixes the
 * height from the layout at the fixed width. addButtonRow and makeNote add the bottom buttons and
 * a secondary note to such a layout.
 */
#include "admin/sheet_frame.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_style.h"
#include "kit/style.h"

namespace tdw::app::admin {
namespace {

// Keeps a sheet at its fixed width and exactly as tall as its content at
// that width (wrapped texts included), growing and shrinking with it.
class SheetSizer final : public QObject {
 public:
  // Parented to the dialog, the sizer is deleted along with it.
  explicit SheetSizer(QDialog& dialog) : QObject(&dialog), dialog_(dialog) { dialog.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false passes every event on to the dialog; the filter only watches.
    if (watched == &dialog_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) fit();
    return false;
  }

 private:
  void fit() {
    QLayout* layout = dialog_.layout();
    if (!layout) return;
    // Activating first brings the layout's geometry and size hints up to date before they are
    // measured.
    layout->activate();
    const int width = dialog_.width();
    // Wrapped labels make the height depend on the width, so heightForWidth is preferred when the
    // dialog supports it.
    const int height = dialog_.hasHeightForWidth() ? dialog_.heightForWidth(width) : layout->totalSizeHint().height();
    // A height of 0 or the current height leaves the dialog as it is.
    if (height > 0 && height != dialog_.height()) dialog_.setFixedHeight(height);
  }

  QDialog& dialog_;
};

} // namespace

SheetFrame makeSheet(QDialog& dialog, const QString& heading, int width) {
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAttribute(Qt::WA_DeleteOnClose);
  dialog.setWindowTitle(heading);
  dialog.setFixedWidth(width);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  // No pointer is kept, because the dialog owns the sizer.
  new SheetSizer(dialog);
  auto* label = new QLabel(heading, &dialog);
  label->setTextFormat(Qt::PlainText);
  label->setFont(headingFont());
  layout->addWidget(label);
  return {layout, label};
}

QPushButton* addButtonRow(QVBoxLayout& layout, QDialog& dialog, const QString& action, bool with_cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  if (with_cancel) {
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
    // Without auto-default, a focused Abbrechen does not take over the Return key from the action
    // button.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    row->addWidget(cancel);
  }
  auto* button = new QPushButton(action, &dialog);
  // With auto-default off and default on, only this button answers Return, wherever the focus is.
  button->setAutoDefault(false);
  button->setDefault(true);
  row->addWidget(button);
  layout.addLayout(row);
  return button;
}

QLabel* makeNote(const QString& text, QWidget* parent) {
  auto* note = new QLabel(text, parent);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  note->setFont(style::font(style::TextStyle::Footnote));
  style::setTextColor(*note, style::secondary(note->palette()));
  return note;
}

} // namespace tdw::app::admin
