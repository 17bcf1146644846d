#pragma once

// The look of the settings panes on the kit's type scale and roles: caption
// and callout texts in opaque colours (the panes' notes are rich text),
// grouped sections, and the code style of commands inside the panes' own
// fixed notes.

#include <QColor>
#include <QPalette>
#include <QString>
#include <initializer_list>
#include <string>

#include "kit/style.h"

class QBoxLayout;
class QHBoxLayout;
class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

namespace tdw::app::pane_style {

// Smaller text (the kit's footnote size) in the given role.
void caption(QLabel& label, style::Role role = style::Role::Secondary);
// Slightly smaller text (the kit's subheadline size) in the given role.
void callout(QLabel& label, style::Role role = style::Role::Secondary);
// The role alone, as an opaque colour, at the label's current size.
void tone(QLabel& label, style::Role role);

// A fixed German note of the panes: wraps, is selectable, and shows every
// `…` part in code style. Only for the application's own texts.
QLabel* note(const QString& text, QWidget* parent = nullptr);
// The markup of such a note: the text escaped, `…` as code, line breaks kept.
QString noteMarkup(const QString& text);

// A row of a grouped form: the label at the leading edge, the control at
// the trailing edge.
QHBoxLayout* row(const QString& label, QWidget* control);

// A text field with its object name and placeholder.
QLineEdit* textField(const char* name, const QString& placeholder);
// Shows the text in the field unless it holds it already, so that typing
// keeps its place.
void showText(QLineEdit& field, const std::string& text);

// Gives the label columns of several forms one width, so that their fields
// line up.
void alignLabelColumns(std::initializer_list<QFormLayout*> forms);

// Adds a section of a grouped form to the layout: its header in bold (none
// for an empty title) above a framed box, which is returned for the caller
// to fill with its own layout.
QFrame* addSection(QBoxLayout& layout, const QString& title);

} // namespace tdw::app::pane_style
