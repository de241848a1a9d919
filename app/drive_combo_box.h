// TVARNEXDriveComboBox: the volume selector. Lists the machine's mounted
// volumes (in place of drive letters) with a glyph by kind, and switches its
// linked directory list to the chosen volume's root.
//
// Invariants:
//  1. Rows hold the volume's root path as their data; the row of the volume
//     that holds the linked list's directory is the current row.
//  2. A volume that cannot be entered is reported in the standard error box
//     and the selection goes back to the list's volume.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

namespace varnex::app {

class TVARNEXDirectoryListBox;

enum class TDriveType { kRemovable, kFixed, kNetwork, kCdRom, kRamDisk };

// The kind of a volume from its file-system type and device; `removable` is
// what the system says about the device's medium.
TDriveType ClassifyVolume(const QString& file_system_type, const QString& device,
                          bool removable);
const char* DriveGlyph(TDriveType type);

class TVARNEXDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TVARNEXDriveComboBox(QWidget* parent = nullptr);

  void SetDirList(TVARNEXDirectoryListBox* list);
  // Re-reads the mounted volumes.
  void Update();
  // Makes the volume that holds `directory` the current row.
  void ShowVolumeOf(const QString& directory);

  static constexpr int kRootRole = Qt::UserRole;

 private:
  void VolumeChosen(int index);

  QPointer<TVARNEXDirectoryListBox> dir_list_;
  bool updating_ = false;
};

}  // namespace varnex::app
