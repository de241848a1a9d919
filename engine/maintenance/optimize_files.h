// Putting a rewritten table in place of its source: the file moves that end
// an optimize, done so that a failure at any point leaves a complete table
// under the table's name.
//
// For each of the three files (data, index, BLOB; a missing one is skipped):
//  1. The new file is moved from the temporary directory next to the source
//     under its staging name (table file name + kStagedSuffix); across file
//     systems the move copies and flushes to disk first (file_move.h).
//  2. Older backups are deleted; then the source file is renamed to its
//     backup name, or, when the source is to be deleted, to its discard name
//     (table file name + kDiscardSuffix).
//  3. The staged file is renamed to the table file name.
//  4. Discarded source files are deleted last.
// A failure in steps 1 to 3 undoes the moves done so far in reverse order,
// so the source files are back under their names and the new files back in
// the temporary directory, and then raises the error.
#pragma once

#include <array>
#include <string>

namespace varnex {

inline constexpr const char* kStagedSuffix = ".new";
inline constexpr const char* kDiscardSuffix = ".old";
inline constexpr size_t kTableFileCount = 3;

// Full paths of a table's three files, in the order data, index, BLOB.
using TTableFilePaths = std::array<std::string, kTableFileCount>;

struct TTableReplacement {
  std::string table_name;      // named in errors
  bool in_memory = false;      // files of the in-memory file registry
  TTableFilePaths source;      // the table's files
  TTableFilePaths backup;      // their backup names
  TTableFilePaths fresh;       // the rewritten table's files
  bool delete_source = false;  // no backups: the source files go
};

// Runs steps 1 to 4 above; raises the engine error of the failing move.
void ReplaceTableFiles(const TTableReplacement& replacement);

// Flushes the files that exist to the storage device (nothing in memory).
void FlushTableFiles(const TTableFilePaths& paths, bool in_memory, const std::string& table_name);

// Deletes the files that exist, ignoring failures.
void DiscardTableFiles(const TTableFilePaths& paths, bool in_memory) noexcept;

}  // namespace varnex
