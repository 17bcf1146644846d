#pragma once

// The chooser of the outside VNC application: a file dialog that offers
// folders, executable files and application starters (.desktop files),
// opening in the system's application folder, with the button "Wählen".

#include <QString>
#include <functional>

class QWidget;

namespace tdw::app {

using AppChosen = std::function<void(const QString& path)>;
// Shows the chooser over `parent` and returns at once; `chosen` runs with
// the path of a chosen program, and not at all when the user cancels.
using AppChooser = std::function<void(QWidget* parent, AppChosen chosen)>;

void chooseVncApp(QWidget* parent, AppChosen chosen);

// Whether the path names something the chooser offers: an executable file
// or a .desktop file.
bool isChoosableApp(const QString& path);

} // namespace tdw::app
