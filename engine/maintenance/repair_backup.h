// The backup a repair keeps of its table (docs/file-formats.md, "Repair
// backup"): each file of the table copied beside it under its own name
// followed by ".rbk":
//
//   orders.dat -> orders.dat.rbk    orders.idx -> orders.idx.rbk
//   orders.blb -> orders.blb.rbk    (only when the table has a BLOB file)
//
// Invariants:
//  1. The backup is made before repair changes the first byte and is
//     replaced by the next repair's backup; it is a byte copy, fsynced.
//  2. A backup set is whole or absent: when one copy fails, every backup
//     file of the table is removed, so a later restore never mixes sets.
//  3. Restoring swaps each table file with its backup, so the replaced
//     files become the backup and a second restore undoes the first. A
//     swap that fails midway swaps the files already done back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnex {

class TDataDirectory;

inline constexpr std::string_view kRepairBackupSuffix = ".rbk";

// The table's data, index and BLOB file names, in that order.
std::vector<std::string> TableFilePaths(const TDataDirectory& directory,
                                        const std::string& table_name);
std::string RepairBackupName(const std::string& table_file);

// Copies the table's existing files to their backup names and returns the
// backup names written. Raises 9218 naming the table when the file system
// lacks the space for the copies (checked first, nothing is written then)
// or a copy fails.
std::vector<std::string> MakeRepairBackup(const std::vector<std::string>& table_files, const std::string& table_name);

// Swaps each table file that has a backup with it. Raises 11010 naming the
// table when there is no backup of its data file, and the rename error when
// a swap fails (after undoing the swaps made).
void SwapWithRepairBackup(const std::vector<std::string>& table_files,
                          const std::string& table_name);

// SwapWithRepairBackup for a table nobody has open: the table's files are
// held exclusively for the swap, and a table in use raises 10031.
void RestoreRepairBackup(const TDataDirectory& directory, const std::string& table_name);

}  // namespace varnex
