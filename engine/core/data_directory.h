// TDataDirectory: one database directory open in a session: its open tables
// (shared by name), the cursors registered on it and its lock manager.
//
// Invariants:
//  1. Path() is a full path ending in '/' (empty only for the in-memory
//     directory opened without a path).
//  2. Tables() is sorted by name (trimmed, case ignored) and holds at most
//     one table per name; at a table's last close its files are closed; a
//     disk table is then freed (a later open starts afresh), an in-memory
//     one stays listed (a later open reopens it) until it is renamed,
//     deleted or the directory is freed.
//  3. Within the directory a table is open either exclusively by one opener
//     or shared by any number of openers; a conflicting open raises 11013
//     and leaves the open table as it was.
//  4. Locks() exists for every directory; the in-memory directory's lock
//     file is a memory file (memory_lock_file.h).
//  5. Cursors are referenced, not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/data_table.h"
#include "engine/core/table_definition.h"
#include "engine/core/table_name.h"
#include "engine/locking/directory_locks.h"

namespace varnex {

class TDataCursor;
class TDataSession;

inline constexpr size_t kMaxDirectoryNameLength = 60;
inline constexpr size_t kMaxFieldNameLength = 60;

struct TCreateTableOptions {
  // Skip the test for an existing table of that name (its files are
  // replaced).
  bool replace_existing = false;
};

class TDataDirectory {
 public:
  // Use TDataSession::OpenDirectory. path: full path with trailing '/'.
  TDataDirectory(TDataSession& session, std::string_view name, std::string path);
  // Writes back and frees the tables, then closes the lock file.
  ~TDataDirectory();
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  TDataSession& Session() const { return *session_; }
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  bool InMemory() const { return in_memory_; }
  int32_t RefCount() const { return ref_count_; }
  // The lock manager (a memory lock file for the in-memory directory).
  TDataDirectoryLocks* Locks() const { return locks_.get(); }

  // ---- table names ----
  // The table name a caller's name stands for (engine/core/table_name.h).
  std::string TableNameOf(std::string_view name) const;
  // Path + name + the extension of the file kind.
  std::string TableFileName(std::string_view table_name, TTableFileKind kind) const;
  // True when the table's data file exists.
  bool TableExists(std::string_view name) const;
  // The tables of the directory: the names of its data files, without
  // extension, sorted.
  std::vector<std::string> ListTables() const;

  // ---- open tables ----
  // Opens (or shares) the table; raises 11013 on a conflicting mode, 11010
  // when the data file is missing, and the open errors of the files.
  // `maintenance`: the open of verify and repair (TDataTable::OpenFiles).
  TDataTable& OpenTable(std::string_view name, bool exclusive, bool maintenance = false);
  // Drops one open; at the last one the headers are written back and the
  // files closed.
  void CloseTable(TDataTable& table);
  TDataTable* FindTable(std::string_view name) const;
  // Settles an interrupted file swap of a table that is not open and
  // removes its stale staged files (engine/file/swap_intent.h); OpenTable
  // does this first. The log lines of what was done are kept until
  // TakeNotes hands them out.
  void RecoverTable(std::string_view name);
  std::vector<std::string> TakeNotes(std::string_view name);
  // RecoverTable for every table of the directory with a swap intent file
  // (its data file may be set aside); one held by a running swap is skipped.
  void RecoverTables();
  const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return tables_; }

  // ---- create, rename, delete ----
  // Validates the definition, writes the three files and returns the new
  // table opened exclusively (open count 1; close it with CloseTable).
  TDataTable& CreateTable(std::string_view name, const TTableDefinition& definition,
                          const TCreateTableOptions& options = {});
  // Only for a table that is not open in this directory.
  void RenameTable(std::string_view old_name, std::string_view new_name);
  void DeleteTable(std::string_view name);

  // Writes the table's dirty buffers and changed headers: for the data,
  // index and BLOB file in turn FlushDirty, WriteHeader, the definitions
  // when they changed, FlushFile when flush_to_disk or the session's
  // ForceBufferFlush, then TrimCache when asked.
  void FlushTable(TDataTable& table, bool flush_to_disk = false, bool trim_cache = false);

  // ---- cursors ----
  void RegisterCursor(TDataCursor* cursor);
  void UnregisterCursor(TDataCursor* cursor);
  const std::vector<TDataCursor*>& Cursors() const { return cursors_; }
  // Expires when the directory is freed, so a cursor that outlives its
  // directory knows not to touch it (or its tables) again.
  std::weak_ptr<const bool> AliveToken() const { return alive_; }

 private:
  friend class TDataSession;

  // Index of the first table whose name is not below `name`.
  size_t LowerBound(const std::string& name) const;
  void OpenLockFile();
  void CheckNameFree(const std::string& name, bool must_be_free) const;

  TDataSession* session_;
  std::string name_;
  std::string path_;
  bool in_memory_;
  int32_t ref_count_ = 0;
  std::unique_ptr<TDataDirectoryLocks> locks_;
  std::vector<std::unique_ptr<TDataTable>> tables_;
  std::vector<TDataCursor*> cursors_;
  std::vector<std::pair<std::string, std::string>> notes_;  // table name, line
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace varnex
