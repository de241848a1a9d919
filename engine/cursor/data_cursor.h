// TDataCursor: a cursor on one table of a directory: opening and closing
// with the maintenance entry checks, physical record access, field values,
// the header counters, index keys, the callbacks of the maintenance
// routines and the posting of new records.
//
// Invariants:
//  1. The cursor is registered with its directory from construction to
//     destruction; it holds an open reference to its table exactly while
//     Active().
//  2. A failed OpenCursor leaves the cursor inactive and the table released.
//  3. Every record buffer handed out is pinned through a TPinnedRecord and
//     unpinned when the handle goes, on every path.
//  4. Counter setters store only a changed value (the data file then marks
//     its header changed).
//  5. A record rejected by InsertRecord (required, minimum, maximum, unique
//     key) changes nothing: no record, no key, no counter, no BLOB.
//  6. Keys of a posted record go into the primary index first, then the
//     secondary indexes in slot order, then its words into the text index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/collation/key_compare.h"
#include "engine/collation/key_layout.h"
#include "engine/collation/locale_collation.h"
#include "engine/collation/text_index.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/core/table_definition.h"
#include "engine/cursor/cursor_callbacks.h"
#include "engine/cursor/cursor_format.h"
#include "engine/cursor/pinned_record.h"
#include "engine/cursor/record_image.h"
#include "engine/index/collation_key_comparator.h"
#include "engine/index/index_tree.h"

namespace varnex {

struct TInsertOptions {
  // Keep the RecordID the image carries instead of assigning the next one.
  bool keep_record_id = false;
  // Recompute RecordHash from the fields (else the image's hash is kept).
  bool compute_hash = true;
  // Leave the primary and secondary indexes alone: the caller builds them
  // once every record is in (their unique keys are not checked here). The
  // text index is still filled.
  bool skip_indexes = false;
  // Check required fields and minimum and maximum values. A copy of stored
  // records (optimize) turns this off: it must not lose a record whose
  // values a damaged or later-changed definition no longer allows.
  bool check_constraints = true;
};

class TDataCursor {
 public:
  explicit TDataCursor(TDataDirectory& directory);
  ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // ---- set-up ----
  TDataDirectory& Directory() const { return *directory_; }
  TDataSession& Session() const { return directory_->Session(); }
  // Null while inactive.
  TDataTable* Table() const { return table_; }
  const std::string& TableName() const { return table_name_; }
  // Directory part and a trailing data extension removed, cut to 60.
  void SetTableName(std::string_view name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool on) { exclusive_ = on; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; }
  bool MaintenanceOpen() const { return maintenance_open_; }
  void SetMaintenanceOpen(bool on) { maintenance_open_ = on; }
  bool Active() const { return active_; }

  // ---- open and close ----
  void OpenCursor();
  void CloseCursor() noexcept;
  // Creates the table from the definition (its name is the cursor's) and
  // leaves the cursor open on it exclusively.
  void CreateTable(const TTableDefinition& definition, const TCreateTableOptions& options = {});

  // ---- entry checks ----
  void CheckNotActive() const;     // 10031
  void CheckExclusive() const;     // 10253
  void CheckNotReadOnly() const;   // 11013
  void CommitPending() {}          // no transactions in this engine

  // ---- physical records ----
  int32_t PhysicalRecordCount() const;
  // Pins record 1..PhysicalRecordCount() (plain, decrypted). A record that
  // follows (or precedes) the one read before is read with read-ahead in
  // that direction, so a walk in physical order fills many records per
  // disk read.
  TPinnedRecord ReadPhysicalRecord(int32_t record_no);
  // How many records, from the one being read on in `direction`, this
  // cursor expects to read next in physical sequence: the length of its
  // current run of consecutive reads in that direction (so a walk that has
  // just started, or an index walk that meets two neighbours by chance,
  // reads little ahead), cut at the first or last record. 1 when the
  // direction is not that of the current run.
  int32_t PhysicallyConsecutiveAhead(TReadDirection direction) const;
  void ReleaseRecord(TPinnedRecord& record) noexcept { record.Release(); }
  static bool IsDeleted(const data::TRecord& record) { return record.Deleted(); }
  static int32_t RecordIDOf(const data::TRecord& record) { return record.RecordID(); }
  static void SetRecordIDOf(data::TRecord& record, int32_t id);
  static data::TDigest StoredHashOf(const data::TRecord& record) { return record.RecordHash(); }
  static void SetStoredHash(data::TRecord& record, const data::TDigest& digest);
  // Marks the record deleted and makes it the head of the free chain.
  void FreeRecord(data::TRecord& record);
  // The head of the free chain, or a new record appended.
  TPinnedRecord AllocateRecord();

  // ---- fields ----
  const std::vector<data::TFieldDef>& FieldDefs() const { return fields_; }
  // 1..count, -1 RecordID, -2 RecordHash; null for any other number.
  const data::TFieldDef* FieldDef(int32_t field_no) const;
  const data::TFieldDef* FieldByName(std::string_view name) const;
  bool HasAutoInc() const { return has_auto_inc_; }
  // Takes the field definitions again from the open table's data file
  // (after a header repair changed them).
  void ReloadFieldDefs();
  int32_t RecordSize() const;
  // is_null := the field holds no value (never for RecordID and RecordHash).
  // With value: a BLOB field gives its 4-byte first block, any other field
  // its stored bytes (4 / 16 for the hidden fields).
  void GetFieldValue(int32_t field_no, std::span<const uint8_t> record, bool& is_null,
                     uint8_t* value) const;
  int32_t BlobIdOf(int32_t field_no, std::span<const uint8_t> record) const;
  // Null value: NULL. Hidden fields are left alone, computed ones unless
  // forced.
  void SetFieldValue(int32_t field_no, std::span<uint8_t> record, const uint8_t* value,
                     bool force = false);
  void SetFieldValue(int32_t field_no, data::TRecord& record, const uint8_t* value,
                     bool force = false);
  // The whole value of a BLOB field of a stored record (empty when NULL).
  std::vector<uint8_t> ReadBlobValue(int32_t field_no, std::span<const uint8_t> record);

  // ---- counters ----
  int32_t RecordCount() const;
  void SetRecordCount(int32_t count);
  int32_t LastRecordID() const;
  void SetLastRecordID(int32_t id);
  int32_t NextRecordID();
  int32_t LastAutoIncValue() const;
  void SetLastAutoIncValue(int32_t value);
  int32_t NextBlobID();
  int32_t BlobBlockCount() const;
  int32_t BlobFieldCount() const;
  int32_t SecondaryIndexCount() const;

  // ---- indexes ----
  uint8_t ActiveIndex() const { return active_index_; }
  void SetActiveIndex(uint8_t slot);
  size_t KeyLength() const;
  std::vector<uint8_t> BuildKey(std::span<const uint8_t> record);
  // The same key into `key` (resized to the key length), for loops that
  // build many.
  void BuildKey(std::span<const uint8_t> record, std::vector<uint8_t>& key);
  bool IsUniqueIndex(int slot) const;
  bool FindKey(const uint8_t* key);
  bool FindKeyForRecord(const uint8_t* key, int32_t record_no);
  void AddKey(const uint8_t* key, int32_t record_no);
  [[noreturn]] void RaiseKeyViolation() const;
  void ClearIndexes();
  // Ordered walk over the active index: physical record numbers, 0 past
  // the end.
  int32_t FirstInIndex();
  int32_t NextInIndex();
  uint64_t IndexKeyCount();

  // ---- text index ----
  // The table's text-indexing parameters (stored ones, else the defaults);
  // loading raises 8965 for damaged parameter pages.
  const TTextIndexParams& TextParameters();
  void LoadTextParameters();
  void SetDefaultTextParameters();
  const TLocaleCollation& Collation() const { return *collation_; }
  // The text-index keys of a record for one text-indexed field.
  std::vector<TTextKey> TextKeysOf(int32_t field_no, std::span<const uint8_t> record);

  // ---- callbacks ----
  void SetProgressHandler(TCursorProgressHandler handler) {
    callbacks_.SetProgressHandler(std::move(handler));
  }
  void SetLogHandler(TCursorLogHandler handler) { callbacks_.SetLogHandler(std::move(handler)); }
  const TCursorLogHandler& LogHandler() const { return callbacks_.LogHandler(); }
  const TCursorCallbacks& Callbacks() const { return callbacks_; }
  void SetPercentHandler(TCursorPercentHandler handler) {
    callbacks_.SetPercentHandler(std::move(handler));
  }
  void DoProgress(std::string_view step, int32_t percent_done) {
    callbacks_.DoProgress(*this, step, percent_done);
  }
  void DoLog(std::string_view message) { callbacks_.DoLog(*this, message); }
  void DoPercent(int32_t percent_done) { callbacks_.DoPercent(*this, percent_done); }
  int32_t ProgressStepSize() const;

  // ---- records ----
  data::TDigest ComputeRecordHash(std::span<const uint8_t> record) const;
  // An empty image for this table (every field NULL).
  TRecordImage NewRecord() const;
  // Posts the record; returns its physical record number.
  int32_t InsertRecord(const TRecordImage& image, const TInsertOptions& options = {});
  int32_t CurrentRecordNo() const { return current_record_; }

  // ---- maintenance (engine/maintenance/) ----
  // The maintenance routines are RunVerifyRepair, RunOptimize and RunUpgrade
  // (engine/maintenance/), which take their progress and log sink in their
  // options. These calls run them with this cursor's handlers as the sink.
  // Checks (verify) or checks and mends (repair) the whole table; true when
  // nothing was found. Opens and closes the cursor itself.
  bool VerifyRepair(bool verify, bool upgrading, bool force_index_rebuild, bool progress_assigned,
                    bool log_assigned);
  // Converts a table of an older format version into the current one and
  // repairs it with a forced index rebuild.
  void UpgradeTableFiles(bool progress_assigned, bool log_assigned);
  // Whether repair first copies the table's files to their backup names
  // (repair_backup.h); on by default.
  bool KeepRepairBackup() const { return keep_repair_backup_; }
  void SetKeepRepairBackup(bool keep) { keep_repair_backup_ = keep; }
  // Swaps the table's files with the backup the last repair kept; the
  // table must not be open anywhere.
  void RestoreRepairBackup();
  // Rewrites the table in the order of the named index ("" = primary); the
  // percent handler hears of it only when progress_assigned.
  void OptimizeTable(const std::string& index_name, bool delete_original, bool progress_assigned);
  // The loss list (engine/maintenance/loss_list.h) that removed records of
  // this cursor's table were written to in the current run; empty if none.
  const std::string& LossListPath() const { return loss_list_path_; }
  void SetLossListPath(std::string path) { loss_list_path_ = std::move(path); }

 private:
  struct TIndexKeys {
    TIndexKeys(TKeyLayout key_layout, const TLocaleCollation& collation)
        : layout(std::move(key_layout)), comparator(layout, collation), tree_comparator(comparator) {}
    TKeyLayout layout;
    TKeyComparator comparator;
    TCollationKeyComparator tree_comparator;
  };

  data::TDataFile& Data() const;
  TIndexFile& Index() const;
  // The BLOB file; a table without one raises 10753 naming the field.
  TBlobFile& Blob(int32_t field_no) const;
  // The field's name for an error text, or its number when it has none.
  std::string FieldLabel(int32_t field_no) const;
  void OpenTableProper();
  void AttachTable(TDataTable& table);
  void LoadFieldDefs(const TDataTable& table);
  void ValidateHeaders();
  TIndexKeys& KeysOf(int slot);
  TIndexKeys& ActiveKeys();
  TIndexTree TreeOf(int slot);
  data::TCaseMapper CaseMapper() const;
  std::vector<uint8_t> KeyFor(int slot, std::span<const uint8_t> record);
  std::vector<int32_t> TextIndexFields() const;
  std::string FieldText(int32_t field_no, std::span<const uint8_t> record,
                        const std::map<int32_t, std::vector<uint8_t>>* pending);
  void AddTextKeys(std::span<const uint8_t> record, int32_t record_no,
                   const std::map<int32_t, std::vector<uint8_t>>& pending);
  void WritePendingBlobs(TPinnedRecord& record,
                         const std::map<int32_t, std::vector<uint8_t>>& pending);

  TDataDirectory* directory_;
  std::weak_ptr<const bool> directory_alive_;
  TDataTable* table_ = nullptr;
  std::string table_name_;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool maintenance_open_ = false;
  bool keep_repair_backup_ = true;
  bool active_ = false;
  std::vector<data::TFieldDef> fields_;
  bool has_auto_inc_ = false;
  const TLocaleCollation* collation_ = &TLocaleCollation::AnsiStandard();
  uint8_t active_index_ = kPhysicalOrder;
  std::map<int, std::unique_ptr<TIndexKeys>> keys_;
  std::unique_ptr<TTextIndexParams> text_params_;
  TIndexPosition walk_position_;
  int32_t current_record_ = 0;
  // The physical-order run of ReadPhysicalRecord: the last record read,
  // the direction of the run and its length in records.
  int32_t last_physical_read_ = 0;
  TReadDirection physical_direction_ = TReadDirection::kNone;
  int32_t physical_run_ = 0;
  TCursorCallbacks callbacks_;
  std::string loss_list_path_;
};

}  // namespace varnex
