// TPathForm: the directory selector, a volume selector above a directory
// tree list. A directory change is passed on as DirectoryChanged.
//
// Invariants:
//  1. DriveComboBox always shows the volume of DirectoryList's directory.
//  2. Closing the window with its close box only hides it and emits Closed.
#pragma once

#include <QWidget>

#include "directory_list_box.h"
#include "drive_combo_box.h"

namespace varnex::app {

class TPathForm : public QWidget {
  Q_OBJECT

 public:
  explicit TPathForm(QWidget* parent = nullptr);

  TVARNEXDirectoryListBox* DirectoryList() const { return directory_list_; }
  TVARNEXDriveComboBox* DriveComboBox() const { return drive_combo_box_; }

 signals:
  void DirectoryChanged(const QString& directory);
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void DirectoryListChange(const QString& directory);

  TVARNEXDriveComboBox* drive_combo_box_;     // owned by the window
  TVARNEXDirectoryListBox* directory_list_;  // owned by the window
};

}  // namespace varnex::app
