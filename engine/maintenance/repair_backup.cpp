// The repair backup of a table (repair_backup.h).
#include "engine/maintenance/repair_backup.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"

namespace varnex {

namespace {

// Answers whether a path exists through the platform file system layer, as every other existence
// test in this file does.
bool Exists(const std::string& path) { return platform::FileSystem().GetAttributes(path).exists; }

int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A size that cannot be read counts as 0, so a backup that does not exist yet subtracts nothing
  // from the space needed below.
  return ec ? 0 : static_cast<int64_t>(size);
}

std::string DirectoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // A bare file name has an empty parent path, so the free-space query falls back to the current
  // directory: "orders.dat" gives ".".
  return parent.empty() ? std::string(".") : parent;
}

// Removes every backup file of the table, keeping the last error of the
// failure that made the removal necessary.
void RemoveBackup(const std::vector<std::string>& table_files) {
  // The codes are taken before any DeleteFile call can overwrite them and are put back at the end,
  // so the error raised after this call still reports the failed copy.
  const int32_t os_error = platform::LastOsError();
  const int32_t err = platform::LastErrno();
  for (const std::string& file : table_files) {
    const std::string backup = RepairBackupName(file);
    if (Exists(backup)) platform::FileSystem().DeleteFile(backup);
  }
  platform::SetLastOsError(os_error, err);
}

[[noreturn]] void RaiseWithMessage(uint16_t code, const std::string& table,
                                   const std::string& message) {
  RaiseEngineError(code, TErrorContext{.table = table, .message = message});
}

}  // namespace

std::vector<std::string> TableFilePaths(const TDataDirectory& directory,
                                        const std::string& table_name) {
  return {directory.TableFileName(table_name, TTableFileKind::kData),
          directory.TableFileName(table_name, TTableFileKind::kIndex),
          directory.TableFileName(table_name, TTableFileKind::kBlob)};
}

std::string RepairBackupName(const std::string& table_file) {
  return table_file + std::string(kRepairBackupSuffix);
}

std::vector<std::string> MakeRepairBackup(const std::vector<std::string>& table_files,
                                          const std::string& table_name) {
  platform::TFileSystem& fs = platform::FileSystem();
  // The copies replace the old backup, whose space comes back first.
  int64_t needed = 0;
  for (const std::string& file : table_files) {
    if (!Exists(file)) continue;
    needed += SizeOf(file);
    needed -= SizeOf(RepairBackupName(file));
  }
  // All files are assumed to share the first file's directory. A negative available value,
  // including the -1 used when there are no files, skips the space check.
  const int64_t available = table_files.empty() ? -1 : fs.AvailableSpace(DirectoryOf(table_files[0]));
  if (available >= 0 && needed > available) {
    RaiseWithMessage(VARNEX_WRITEERR, table_name,
                     "not enough free space for a backup of the table (" +
                         std::to_string(needed) + " bytes needed, " + std::to_string(available) +
                         " available); free some space or repair without a backup");
  }
  std::vector<std::string> made;
  for (const std::string& file : table_files) {
    const std::string backup = RepairBackupName(file);
    // Only files the table has are copied, so `made` lists just the backups written by this call.
    if (!Exists(file)) {
      // A stale backup of a file the table no longer has is no part of
      // this set.
      if (Exists(backup)) fs.DeleteFile(backup);
      continue;
    }
    // When a copy fails, the copies already made in this run are removed together with any older
    // backup files, so no partial set survives. RemoveBackup keeps the OS error for
    // RaiseTableError.
    if (!fs.CopyFile(file, backup)) {
      RemoveBackup(table_files);
      RaiseTableError(VARNEX_WRITEERR, table_name);
    }
    made.push_back(backup);
  }
  return made;
}

void SwapWithRepairBackup(const std::vector<std::string>& table_files,
                          const std::string& table_name) {
  // The first entry is the data file (TableFilePaths order). Without its backup there is nothing
  // to restore.
  if (table_files.empty() || !Exists(RepairBackupName(table_files[0]))) {
    RaiseWithMessage(VARNEX_OSENOENT, table_name,
                     "there is no backup " + RepairBackupName(table_files.at(0)));
  }
  platform::TFileSystem& fs = platform::FileSystem();
  // Exchanging the same pair again undoes an exchange; a move is undone by
  // the move back.
  struct TDone {
    std::string file;
    bool exchanged;
  };
  std::vector<TDone> done;
  for (const std::string& file : table_files) {
    const std::string backup = RepairBackupName(file);
    // A table file with no backup is left as it is.
    if (!Exists(backup)) continue;
    // A table file that is missing is not exchanged; the backup is renamed into its place, which
    // leaves no backup file for it afterwards.
    const bool exchange = Exists(file);
    const bool ok = exchange ? fs.ExchangeFiles(file, backup) : fs.RenameFile(backup, file);
    if (!ok) {
      // The failing call's error codes are saved before the undo calls can overwrite them.
      const int32_t os_error = platform::LastOsError();
      const int32_t err = platform::LastErrno();
      for (auto it = done.rbegin(); it != done.rend(); ++it) {
        const std::string undo_backup = RepairBackupName(it->file);
        if (it->exchanged) {
          fs.ExchangeFiles(it->file, undo_backup);
        } else {
          // Renames the file back to its backup name, undoing a move.
          fs.RenameFile(it->file, undo_backup);
        }
      }
      platform::SetLastOsError(os_error, err);
      RaiseTableError(VARNEX_WRITEERR, table_name);
    }
    done.push_back({file, exchange});
  }
}

void RestoreRepairBackup(const TDataDirectory& directory, const std::string& table_name) {
  const std::vector<std::string> files = TableFilePaths(directory, table_name);
  platform::TFileSystem& fs = platform::FileSystem();
  // Holding every file exclusively keeps other users, in this process and
  // in others, out while the files change places.
  std::vector<platform::TOsHandle> held;
  // Closes every held handle. It runs on each exit path, so no handle outlives the call.
  auto release = [&] {
    for (const platform::TOsHandle h : held) fs.CloseFile(h);
    held.clear();
  };
  for (const std::string& file : files) {
    // Files the table does not have (for example, no BLOB file) are neither opened nor held.
    if (!Exists(file)) continue;
    const platform::TOsHandle h =
        fs.OpenFile(file, platform::TAccess::kRead, platform::TShare::kExclusive);
    if (h == platform::kInvalidHandle) {
      // The OS error is read before release() closes handles and can change it. A sharing
      // violation means someone has the file open, which raises 10031; any other open failure
      // raises an access error.
      const bool in_use = platform::LastOsError() == platform::kOsErrorSharingViolation;
      release();
      RaiseTableError(in_use ? VARNEX_TABLEOPEN : VARNEX_OSEACCES, table_name);
    }
    held.push_back(h);
  }
  // Any error from the swap closes the held handles before it is rethrown unchanged.
  try {
    SwapWithRepairBackup(files, table_name);
  } catch (...) {
    release();
    throw;
  }
  release();
}

}  // namespace varnex
