// Putting a rewritten table in place of its source: the file moves that end
// an optimize or upgrade, done so that a failure or a crash at any point
// leaves a complete table under the table's name.
//
// On disk the files change places as the journaled swap of swap_intent.h:
//  1. An intent file beside the table lists the moves (made durable first).
//  2. Each new file is moved from the private directory beside the source
//     under its staging name (table file name + kStagedSuffix); across file
//     systems the move copies (free space checked first, 9218 when the
//     files do not fit) and flushes to disk (file_move.h). The staged file
//     gets the mode and, as root, the owner and group of the file it
//     replaces.
//  3. Older backups are deleted; each source file is renamed to its backup
//     name, or, when the source is to be deleted, to its discard name
//     (table file name + kDiscardSuffix); each staged file to the table
//     file name; the directory is synced and the intent file removed.
//  4. Discarded source files are deleted last.
// A failure undoes the renames done so far in reverse order and removes the
// staged files and the intent file; if the undo itself fails the intent
// file stays, and the next open of the table settles the swap. In-memory
// tables take the same steps without the intent file.
#pragma once

#include <array>
#include <string>

#include "engine/file/swap_intent.h"

namespace varnex {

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
  std::string operation = "optimize";  // named by the recovery of a cut swap
};

// Runs steps 1 to 4 above; raises the engine error of the failing move.
void ReplaceTableFiles(const TTableReplacement& replacement);

// Flushes the files that exist to the storage device (nothing in memory).
void FlushTableFiles(const TTableFilePaths& paths, bool in_memory, const std::string& table_name);

// Deletes the files that exist, ignoring failures.
void DiscardTableFiles(const TTableFilePaths& paths, bool in_memory) noexcept;

}  // namespace varnex
