// TVARNEXTable: the table component. It names a table by TableName inside
// the database named by DatabaseName (a database component of the session
// SessionName, or a directory path), and runs the maintenance operations on
// a cursor of its own for each call.
//
//  1. TableName, DatabaseName and ReadOnly refuse a change while the dataset
//     is open; SessionName is refused on an open dataset even when the value
//     is unchanged. DatabaseName also refuses while the table holds its
//     database. A change of any of the three names marks the field and index
//     definitions out of date.
//  2. On this platform the path delimiter is "/": a TableName containing "/"
//     is a path; its directory part (with the trailing "/") becomes
//     DatabaseName and its file-name part TableName.
//  3. The database is held while any of 16 use reasons is set (database_use.h)
//     and let go when the last is cleared, on every exit path.
//  4. A maintenance cursor lives for one call: it is closed and freed when
//     the call ends, also when it fails; the dataset's own cursor is never
//     freed by a call.
//  5. VerifyTable, RepairTable and OptimizeTable return the storage routine's
//     result and pass its exceptions on unchanged after clean-up.
//  6. When the database goes away under the table (disconnected, freed, or
//     its session or the engine deactivated) the table is told first: its
//     dataset is closed and it forgets the database and every use reason.
//     Active then reads false, and Close or destruction touches nothing of
//     the old database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varnex/component.h"
#include "varnex/component_events.h"
#include "varnex/database_use.h"
#include "varnex/index_def.h"

namespace varnex {

class TDataCursor;
class TVARNEXDatabase;
class TVARNEXSession;

class TVARNEXTable : public TVARNEXComponent {
 public:
  TVARNEXTable();
  ~TVARNEXTable() override;

  // ---- names ----
  const std::string& TableName() const { return table_name_; }
  void SetTableName(const std::string& name);
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);
  // The name the table's cursors address: TableName through the engine's
  // table-name parser (varnex/table_path.h).
  std::string CursorTableName() const;

  // ---- flags ----
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);
  std::string EngineVersion() const;

  // ---- the dataset ----
  bool Active() const { return own_cursor_ != nullptr; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // ---- maintenance and information ----
  // "1.00" … "4.00", or "" for a version byte without a name.
  std::string TableVersion();
  bool VerifyTable();
  bool RepairTable(bool force_index_rebuild);
  // The loss list the last RepairTable wrote removed records to (the
  // table's NAME.lost.jsonl), or empty when it removed none.
  const std::string& LostRecordsFile() const { return lost_records_file_; }
  void OptimizeTable(const std::string& index_name, bool delete_original);
  // Converts a table of an older format version to the current one, keeping
  // the old files under the upgrade extensions; events OnUpgradeProgress and
  // OnUpgradeLog. A current table only gets the "already at" line.
  void UpgradeTable();
  // Whether RepairTable first keeps a backup of the table's files beside
  // them (<file name>.rbk; on by default). With it, a repair that fails
  // puts the backup back itself.
  bool KeepBackup() const { return keep_backup_; }
  void SetKeepBackup(bool keep) { keep_backup_ = keep; }
  // Swaps the table's files with the backup the last repair kept, so the
  // files it replaces become the backup (a second call undoes the first).
  // Raises 11010 when there is no backup, 10031 while the table is in use.
  void RestoreBackup();

  // The number of active records (opens the table shared for the call).
  int32_t RecordCount();

  // ---- field and index definitions ----
  // Refreshed together, first when out of date.
  const TFieldDefs& FieldDefs();
  const TIndexDefs& IndexDefs();
  void UpdateIndexDefs();
  bool IndexDefsUpToDate() const { return index_defs_up_to_date_; }
  // Clears the list, then adds every index definition name that is not empty.
  void GetIndexNames(std::vector<std::string>& list);
  const std::string& IndexName() const { return index_name_; }
  void SetIndexName(const std::string& name);

  // ---- the database in use ----
  TVARNEXDatabase* Database() const { return database_; }
  uint16_t DatabaseUseReasons() const { return use_reasons_; }

  // ---- events ----
  TSteppedProgressEvent OnVerifyProgress;
  TLogEvent OnVerifyLog;
  TSteppedProgressEvent OnRepairProgress;
  TLogEvent OnRepairLog;
  TSteppedProgressEvent OnUpgradeProgress;
  TLogEvent OnUpgradeLog;
  TProgressEvent OnOptimizeProgress;

 private:
  class TUseScope;
  friend class TUseScope;
  class TMaintenanceCursor;
  friend class TMaintenanceCursor;
  friend class TVARNEXDatabase;

  // Called by the database before it disconnects or is freed (invariant 6).
  void LoseDatabase() noexcept;

  void CheckClosed() const;
  void AcquireDatabase(TDatabaseUseReason reason);
  void ReleaseDatabase(TDatabaseUseReason reason) noexcept;
  std::unique_ptr<TDataCursor> NewCursor(bool exclusive) const;
  void ReadIndexDefs(TDataCursor& cursor);

  std::string table_name_;
  std::string database_name_;
  std::string session_name_;
  std::string index_name_;
  bool read_only_ = false;
  bool exclusive_ = false;
  bool keep_backup_ = true;
  uint16_t use_reasons_ = 0;
  TVARNEXDatabase* database_ = nullptr;
  std::unique_ptr<TDataCursor> own_cursor_;
  TFieldDefs field_defs_;
  TIndexDefs index_defs_;
  std::string lost_records_file_;
  bool index_defs_up_to_date_ = false;
};

}  // namespace varnex
