#pragma once

// The frame of the administration sheets: a dialog modal to its parent's
// window, closed with Escape and deleted when closed, of fixed width, with
// a semibold heading, 20 pixels of margin and 14 between its parts; at the
// bottom a row of buttons at the trailing end, the last one the default
// (Return), "Abbrechen" the cancel button.

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tdw::app::admin {

struct SheetFrame {
  QVBoxLayout* layout;
  QLabel* heading;
};
// Sets up `dialog` as a sheet `width` pixels wide with the heading `heading`
// (plain text; also the window title).
SheetFrame makeSheet(QDialog& dialog, const QString& heading, int width);

// Adds the button row with "Abbrechen" (closes the sheet) unless
// `with_cancel` is false, and the default button `action`; returns the
// default button.
QPushButton* addButtonRow(QVBoxLayout& layout, QDialog& dialog, const QString& action,
                          bool with_cancel = true);

// A note in caption size and the secondary colour, wrapped.
QLabel* makeNote(const QString& text, QWidget* parent);

} // namespace tdw::app::admin
