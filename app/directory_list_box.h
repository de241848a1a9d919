// TVARNEXDirectoryListBox: the directory tree list. Rows, top to bottom: one
// per level of the current path from the root (VARNEX_OPENFOLDER), the
// current directory itself (VARNEX_CURRENTFOLDER), then its subdirectories
// (VARNEX_CLOSEDFOLDER), each indented one step deeper than its parent.
//
// Invariants:
//  1. Directory() is an absolute, clean path and the process's current
//     directory right after SetDirectory.
//  2. SetDirectory to the directory already shown does nothing; a directory
//     that cannot be entered raises EInOutError and changes nothing.
//  3. DirectoryChanged is emitted once per successful change.
#pragma once

#include <QListWidget>
#include <QString>

namespace varnex::app {

class TVARNEXDirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TVARNEXDirectoryListBox(QWidget* parent = nullptr);

  const QString& Directory() const { return directory_; }
  // Raises EInOutError when the directory cannot be entered.
  void SetDirectory(const QString& directory);

  // The full path a row stands for.
  static constexpr int kPathRole = Qt::UserRole;

 signals:
  void DirectoryChanged(const QString& directory);

 private:
  void Rebuild();
  void RowActivated(QListWidgetItem* row);

  QString directory_;
};

}  // namespace varnex::app
