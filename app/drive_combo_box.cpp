// The volume selector: mounted volumes classified by file-system type and
// device, and the link to the directory list.
#include "drive_combo_box.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "directory_list_box.h"
#include "error_box.h"
#include "glyphs.h"

namespace varnex::app {
namespace {

// Case-insensitive membership test: "ISO9660" matches "iso9660".
bool IsOneOf(const QString& value, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The system's removable flag of the disk that holds a partition device.
bool DeviceIsRemovable(const QString& device) {
  // Only device nodes have a block entry; network sources and pseudo file systems count as not
  // removable.
  if (!device.startsWith(QLatin1String("/dev/"))) return false;
  // Resolves links such as by-label names to the real node and keeps only its name, e.g. "sda1".
  const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
  if (name.isEmpty()) return false;
  // /sys/class/block/<partition>/.. is the whole disk.
  const QString disk = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
  // The flag is tried in the resolved directory itself (a whole disk) and then in its parent (the
  // disk of a partition). The first readable file decides, and "1" means removable.
  for (const QString& candidate : {disk + "/removable", disk + "/../removable"}) {
    QFile flag(candidate);
    if (flag.open(QIODevice::ReadOnly)) return flag.read(1) == "1";
  }
  return false;
}

}  // namespace

TDriveType ClassifyVolume(const QString& file_system_type, const QString& device,
                          bool removable) {
  // Checks run in order and the first match wins: RAM disk, optical, network, removable, else
  // fixed. A tmpfs is therefore a RAM disk even when removable is true.
  if (IsOneOf(file_system_type, {"tmpfs", "ramfs", "devtmpfs"}) ||
      device.startsWith(QLatin1String("/dev/zram")) ||
      device.startsWith(QLatin1String("/dev/ram"))) {
    return TDriveType::kRamDisk;
  }
  if (IsOneOf(file_system_type, {"iso9660", "udf", "cd9660"}) ||
      device.startsWith(QLatin1String("/dev/sr")) ||
      device.startsWith(QLatin1String("/dev/cdrom"))) {
    return TDriveType::kCdRom;
  }
  // Network sources are also recognised by a "//server/share" or "host:/path" device.
  if (IsOneOf(file_system_type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph",
                                 "glusterfs", "davfs", "fuse.sshfs", "fuse.rclone",
                                 "fuse.s3fs"}) ||
      device.startsWith(QLatin1String("//")) || device.contains(QLatin1String(":/"))) {
    return TDriveType::kNetwork;
  }
  // The system flag, floppy nodes and memory-card nodes count as removable.
  if (removable || device.startsWith(QLatin1String("/dev/fd")) ||
      device.startsWith(QLatin1String("/dev/mmcblk"))) {
    return TDriveType::kRemovable;
  }
  return TDriveType::kFixed;
}

const char* DriveGlyph(TDriveType type) {
  switch (type) {
    case TDriveType::kRemovable: return kGlyphFloppy;
    case TDriveType::kFixed: return kGlyphHard;
    case TDriveType::kNetwork: return kGlyphNetwork;
    case TDriveType::kCdRom: return kGlyphCdRom;
    case TDriveType::kRamDisk: return kGlyphRam;
  }
  // Reached only with a value outside the enumerators.
  return kGlyphHard;
}

TVARNEXDriveComboBox::TVARNEXDriveComboBox(QWidget* parent) : QComboBox(parent) {
  Update();
  connect(this, &QComboBox::activated, this, &TVARNEXDriveComboBox::VolumeChosen);
}

void TVARNEXDriveComboBox::SetDirList(TVARNEXDirectoryListBox* list) {
  dir_list_ = list;
  // Selects the list's volume at once so the selector and list agree.
  if (list != nullptr) ShowVolumeOf(list->Directory());
}

void TVARNEXDriveComboBox::Update() {
  // While set, VolumeChosen ignores activations, so rebuilding the rows never switches the
  // directory.
  updating_ = true;
  clear();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid()) continue;
    const QString device = QString::fromLocal8Bit(volume.device());
    const QString type = QString::fromLocal8Bit(volume.fileSystemType());
    const TDriveType kind = ClassifyVolume(type, device, DeviceIsRemovable(device));
    QString text = volume.rootPath();
    // The name is appended only when it adds something, e.g. "/media/usb [STICK]".
    if (!volume.displayName().isEmpty() && volume.displayName() != volume.rootPath()) {
      text += QStringLiteral(" [%1]").arg(volume.displayName());
    }
    // The root path is stored under kRootRole, which ShowVolumeOf searches and VolumeChosen
    // enters.
    addItem(LoadGlyph(DriveGlyph(kind)), text, volume.rootPath());
  }
  updating_ = false;
}

void TVARNEXDriveComboBox::ShowVolumeOf(const QString& directory) {
  // A root with no matching row, such as a volume mounted since the last Update, leaves the
  // selection as it is.
  const QString root = QStorageInfo(directory).rootPath();
  const int row = findData(root, kRootRole);
  if (row >= 0) setCurrentIndex(row);
}

void TVARNEXDriveComboBox::VolumeChosen(int index) {
  // QPointer reads null once the linked list is destroyed, so a deleted list is also ignored here.
  if (updating_ || dir_list_ == nullptr || index < 0) return;
  try {
    dir_list_->SetDirectory(itemData(index, kRootRole).toString());
  } catch (const std::exception& error) {
    ShowExceptionBox(this, error);
    // Moves the selection back to the volume of the directory the list still shows.
    ShowVolumeOf(dir_list_->Directory());
  }
}

}  // namespace varnex::app
