#pragma once

// Makes the command-line program `tdw` callable from a shell: a symbolic link
// named tdw, pointing at the program next to the application's executable,
// in the first usable of "/usr/local/bin" and "$HOME/.local/bin". Every
// outcome, good or bad, is one German text for the user.
//
// Only a symbolic link is ever replaced at the link's path, and atomically
// (a new link renamed over the old one): a folder or another file named tdw
// is left alone and that folder is passed over.

#include <QString>
#include <vector>

namespace tdw::app {

class CLIInstaller {
 public:
  struct Setup {
    QString source;                  // absolute path of the program to link
    std::vector<QString> candidates; // folders, tried in this order
    QString search_path;             // the PATH value (missing = empty)
  };

  // The program `tdw` in the application's folder, the two standard
  // folders and this process's PATH.
  static Setup standardSetup();

  static QString install();
  static QString install(const Setup& setup);
};

} // namespace tdw::app
