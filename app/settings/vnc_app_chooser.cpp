/*
 * Opens Qt's own file dialog with a proxy model that hides files that are not programs, and hands
 * the chosen path to the callback after checking it again. The dialog deletes itself on close, and
 * the callback lives in its connection.
 */
#include "settings/vnc_app_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace tdw::app {
namespace {

class ProgramFilter final : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // With any other source model, every row passes.
    if (!files) return true;
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    // Folders stay visible so the user can navigate into them.
    return info.isDir() || isChoosableApp(info.filePath());
  }
};

QString startFolder() {
  const QString applications = QStringLiteral("/usr/share/applications");
  // Falls back to the root folder when the applications folder is missing.
  return QFileInfo(applications).isDir() ? applications : QDir::rootPath();
}

} // namespace

bool isChoosableApp(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return false;
  // A .desktop file counts even if it is not executable, but it must be a regular file.
  return info.suffix() == QLatin1String("desktop") || info.isExecutable();
}

void chooseVncApp(QWidget* parent, AppChosen chosen) {
  auto* dialog = new QFileDialog(parent, QStringLiteral("VNC-Programm wählen"), startFolder());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The proxy model only applies to Qt's own dialog, not to a native one.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Wählen"));
  dialog->setProxyModel(new ProgramFilter(dialog));
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen = std::move(chosen)](const QString& path) {
                     // A typed path can get past the filter, so it is checked again here.
                     if (!path.isEmpty() && isChoosableApp(path)) chosen(path);
                   });
  dialog->open();
}

} // namespace tdw::app
