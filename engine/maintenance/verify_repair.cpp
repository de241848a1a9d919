#include "engine/maintenance/verify_repair.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/maintenance_sink.h"
#include "engine/base/progress_throttle.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/key_layouts.h"
#include "engine/index/index_descriptor.h"
#include "engine/index/text_parameters.h"
#include "engine/maintenance/blob_chain_check.h"
#include "engine/maintenance/blob_free_chain.h"
#include "engine/maintenance/index_bulk_rebuild.h"
#include "engine/maintenance/index_check.h"
#include "engine/maintenance/loss_list.h"
#include "engine/maintenance/index_page_owners.h"
#include "engine/maintenance/record_id_list.h"
#include "engine/maintenance/repair_backup.h"
#include "engine/maintenance/structure_check.h"
#include "engine/maintenance/verify_repair_messages.h"

namespace varnex {

namespace {

// Closes the cursor and clears its maintenance mark on every exit.
class TMaintenanceSession {
 public:
  explicit TMaintenanceSession(TDataCursor& cursor) : cursor_(cursor) {
    cursor_.SetMaintenanceOpen(true);
  }
  ~TMaintenanceSession() {
    cursor_.CloseCursor();
    cursor_.SetMaintenanceOpen(false);
  }
  TMaintenanceSession(const TMaintenanceSession&) = delete;
  TMaintenanceSession& operator=(const TMaintenanceSession&) = delete;

 private:
  TDataCursor& cursor_;
};

bool IsAutoIncField(const data::TFieldDef& def) {
  return def.Type() == TFieldType::kInteger &&
         def.sub_type == static_cast<uint8_t>(TFieldSubType::kAutoInc);
}

bool IsBlobField(const data::TFieldDef& def) { return def.Type() == TFieldType::kBlob; }

class TVerifyRepairRun {
 public:
  TVerifyRepairRun(TDataCursor& cursor, const TVerifyRepairOptions& options)
      : cursor_(cursor),
        verify_(options.verify),
        upgrading_(options.upgrading),
        // A forced rebuild belongs to repair; verify reports what it finds.
        force_(options.force_index_rebuild && !options.verify),
        sink_(options.sink) {}

  bool Run();

 private:
  // The phases, from the headers to the counters.
  void Body();
  // After a failure of repair: the table's files change places with the
  // backup made at the start, and the log says how that went.
  void PutBackupBack();
  std::string_view Step(std::string_view verify_step, std::string_view repair_step) const {
    return verify_ ? verify_step : repair_step;
  }
  void Finding(const std::string& line) {
    sink_.Log(line);
    result_ = false;
  }
  TDataTable& Table() const { return *cursor_.Table(); }
  bool HasBlobFields() const { return Table().HasBlobFields() && Table().BlobFile() != nullptr; }
  // The physical records and BLOB blocks the run reads. Verify leaves a
  // header count that claims more units than the file holds as it is (the
  // header check reported it): the units past the real end do not exist
  // and are never read. Repair has set the counts from the files.
  int32_t RecordLimit() const {
    const int32_t count = cursor_.PhysicalRecordCount();
    return verify_ ? std::min(count, records_on_disk_) : count;
  }
  int32_t BlockLimit() const {
    const int32_t count = cursor_.BlobBlockCount();
    return verify_ ? std::min(count, blocks_on_disk_) : count;
  }
  std::vector<int32_t> TextIndexFields() const;
  // The stepped progress of one phase under its step name.
  TProgressThrottle PhaseProgress(std::string_view step) {
    return TProgressThrottle(cursor_.ProgressStepSize(),
                             [this, step = std::string(step)](int32_t percent_done) {
                               sink_.Progress(step, percent_done);
                             });
  }

  void HeadersPhase();
  void RecordsPhase();
  void CheckRecord(TPinnedRecord& record, int32_t record_no);
  void CheckRecordID(data::TRecord& record, int32_t record_no);
  void CheckDeletedRecord(data::TRecord& record, int32_t record_no);
  // The first four bytes of field number def.FieldNo() as the cursor reads
  // it (a BLOB reference's first block, an auto-increment value), and the
  // write of such a value by number. Damaged definitions can give two fields
  // one number, and the value read or written by number is then the other
  // field's: both go through field_room_, which has room for any field.
  int32_t Int32ByNumber(const data::TFieldDef& def, std::span<const uint8_t> bytes, bool& is_null);
  void SetInt32ByNumber(const data::TFieldDef& def, data::TRecord& record, int32_t value);
  void CheckIndexKeys(std::span<const uint8_t> image, int32_t record_no);
  void CheckBlobs(data::TRecord& record, int32_t record_no);
  // The chain check of one BLOB; in repair, a chain that raises while it is
  // walked is cut off the record (block := 0).
  bool CheckRecordBlobChain(int32_t& block, int32_t record_no, int32_t blob_id);
  void CheckTextIndex(std::span<const uint8_t> image, int32_t record_no);
  // A value repair emptied: when its field is text-indexed, the words it
  // had are still keys of the record, so the indexes are rebuilt.
  void DroppedTextValue(int32_t field_no) {
    const std::vector<int32_t> fields = TextIndexFields();
    if (std::find(fields.begin(), fields.end(), field_no) != fields.end()) indexes_valid_ = false;
  }
  // After the records: the BLOB free chain against the blocks values use.
  void CheckFreeBlockChain();
  // The record as the key checks see it: in verify a record with a
  // provisional identifier is copied and given that identifier.
  std::span<const uint8_t> KeyImage(const TPinnedRecord& record);
  void IndexPagesPhase();
  void RebuildPhase();
  void RebuildRecord(TPinnedRecord& record, int32_t record_no);
  // The record's text-index keys; a BLOB field whose text cannot be read is
  // emptied (and reported) instead.
  std::vector<TTextKey> ReadableTextKeys(data::TRecord& record, int32_t record_no);
  // Calls visit(key) for every text-index key of a record image, with the
  // text index active, until visit returns false.
  template <typename Visit>
  void ForEachTextKey(std::span<const uint8_t> image, Visit visit);
  // Adds the text keys of every active record after a bulk rebuild,
  // reporting progress as the per-record rebuild does; false (and the text
  // index incomplete) at the first record whose words cannot be read.
  bool AddTextKeys(TProgressThrottle& progress);
  // Every record repair deletes goes through here: it is reported, its
  // BLOBs are freed and it joins the free chain.
  void DropRecord(data::TRecord& record, int32_t record_no);
  // Writes the rebuilt indexes to disk, then says so.
  void LogIndexesFixed();
  void CountersPhase();

  TDataCursor& cursor_;
  bool verify_;
  bool upgrading_;
  bool force_;
  TMaintenanceSink sink_;

  bool result_ = true;
  bool indexes_valid_ = true;
  bool text_params_loaded_ = true;
  int32_t record_count_at_open_ = 0;
  int32_t provisional_last_id_ = 0;
  int32_t max_record_id_ = 0;
  int32_t max_auto_inc_ = 0;
  int32_t active_count_ = 0;
  int32_t records_on_disk_ = 0;
  int32_t blocks_on_disk_ = 0;
  // The blocks the kept BLOB values use, marked by the records pass.
  std::optional<TUsedBlocks> used_blocks_;
  TRecordIDList record_ids_;
  // Membership of the records' keys is checked by digests: the records pass
  // folds each record's (key, record number) per index, the page walk the
  // leaf entries, and the two must agree (with the entry counts and the
  // leaf order). Equal entry sets in a tree whose leaves are in order are
  // exactly what one descent per record would find. Used when keys compare
  // as bytes (the built-in locale) and the page walk runs (record count at
  // open of 1 or more); otherwise each record's keys are looked up.
  bool digest_check_ = false;
  std::vector<TIndexEntryDigest> record_digests_;
  std::optional<int32_t> provisional_id_;
  std::vector<uint8_t> key_image_;
  std::vector<uint8_t> index_key_;  // the key CheckIndexKeys builds
  // Sized by the headers phase for the definitions the records are read with.
  std::vector<uint8_t> field_room_;
};

bool TVerifyRepairRun::Run() {
  cursor_.CommitPending();
  cursor_.CheckNotActive();
  cursor_.CheckExclusive();
  if (!verify_) cursor_.CheckNotReadOnly();

  const bool keep_backup = !verify_ && !upgrading_ && cursor_.KeepRepairBackup() &&
                           !cursor_.Directory().InMemory();
  bool backup_made = false;
  try {
    TMaintenanceSession session(cursor_);
    cursor_.SetLossListPath({});
    // What the open does to settle an interrupted file swap goes to the log.
    if (sink_.HasLog()) {
      cursor_.SetLogHandler([this](TDataCursor&, const std::string& line) { sink_.Log(line); });
    }
    cursor_.OpenCursor();
    // Files that cannot be written (read-only by attribute) are known only
    // once they are open: repair stops here, before any line claims a fix.
    if (!verify_) cursor_.CheckNotReadOnly();
    sink_.Log(StartLine(cursor_.TableName(), verify_));
    // Records are only touched through definitions that match the file.
    if (const auto damage = FindStructureDamage(Table().DataFile())) {
      if (!verify_) {
        RaiseEngineError(VARNEX_HEADERCORRUPT,
                         TErrorContext{.table = cursor_.TableName(),
                                       .message = StructureDamageText(*damage)});
      }
      Finding(StructureDamageLine(*damage));
      HeadersPhase();
      sink_.Log(EndLine(cursor_.TableName(), verify_));
      return result_;
    }
    if (keep_backup) {
      const std::vector<std::string> kept =
          MakeRepairBackup(TableFilePaths(cursor_.Directory(), cursor_.TableName()),
                           cursor_.TableName());
      backup_made = true;
      sink_.Log(BackupLine(cursor_.TableName(), kept));
    }
    Body();
    // Written back and flushed here, so that a failure ends the repair with
    // its error instead of passing unnoticed when the cursor closes.
    if (!verify_) Table().Flush(/*flush_to_disk=*/true, /*trim_cache=*/false);
    sink_.Log(EndLine(cursor_.TableName(), verify_));
    if (!cursor_.LossListPath().empty()) {
      sink_.Log(std::string(kMsgLossList) + cursor_.LossListPath());
    }
  } catch (const std::exception&) {
    // The cursor is closed by now; the files are what the failure left.
    if (backup_made) PutBackupBack();
    throw;
  }
  return result_;
}

void TVerifyRepairRun::Body() {
  record_count_at_open_ = cursor_.RecordCount();
  provisional_last_id_ = cursor_.LastRecordID();

  digest_check_ = record_count_at_open_ >= 1 &&
                  &cursor_.Collation() == &TLocaleCollation::AnsiStandard();
  if (digest_check_) {
    record_digests_.assign(static_cast<size_t>(std::max(0, cursor_.SecondaryIndexCount()) + 1),
                           TIndexEntryDigest{});
  }
  HeadersPhase();
  RecordsPhase();
  IndexPagesPhase();
  RebuildPhase();
  CountersPhase();
}

void TVerifyRepairRun::PutBackupBack() {
  const std::string& table = cursor_.TableName();
  try {
    SwapWithRepairBackup(TableFilePaths(cursor_.Directory(), table), table);
    sink_.Log(RestoredLine(table));
  } catch (const std::exception&) {
    sink_.Log(NotRestoredLine(table));
  }
}

void TVerifyRepairRun::HeadersPhase() {
  const std::string_view step = Step(kStepVerifyHeaders, kStepRepairHeaders);
  sink_.Progress(step, 0);
  // Known before repair stores a valid page size in the header.
  const bool page_size_replaced = Table().IndexPageSizeReplaced();
  const bool data_ok = Table().DataFile().RepairHeader(&sink_, verify_);
  // The records and the index rebuild read fields through the cursor: it
  // must see the definitions as repaired (a renumbered field, a name).
  if (!verify_) cursor_.ReloadFieldDefs();
  size_t largest = 4;
  for (const data::TFieldDef& def : cursor_.FieldDefs()) largest = std::max<size_t>(largest, def.physical_size);
  field_room_.assign(largest, 0);
  indexes_valid_ = Table().IndexFile().RepairHeader(&sink_, verify_);
  // A repaired index page size: the pages are laid out again in it.
  if (Table().DataFile().IndexPageSize() != static_cast<int32_t>(Table().IndexFile().PageSize()) ||
      page_size_replaced) {
    indexes_valid_ = false;
  }
  bool blob_ok = true;
  // With a block size no table can have, the structure check has already
  // said that no BLOB can be read: the BLOB header is not judged by it.
  if (HasBlobFields() && data::IsValidBlobBlockSize(Table().DataFile().BlobBlockSize())) {
    blob_ok = Table().BlobFile()->RepairHeader(&sink_, verify_);
  }
  result_ = data_ok && indexes_valid_ && blob_ok;
  records_on_disk_ = Table().DataFile().UnitsOnDisk();
  if (HasBlobFields()) {
    blocks_on_disk_ = Table().BlobFile()->UnitsOnDisk();
    used_blocks_.emplace(BlockLimit());
  }

  try {
    cursor_.LoadTextParameters();
  } catch (const std::exception& e) {
    if (IsOperatingSystemFailure(e)) throw;
    text_params_loaded_ = false;
    if (verify_) {
      Finding(std::string(kMsgTextParameters));
    } else {
      sink_.Log(std::string(kMsgTextParameters) + std::string(kMsgErrorFixed));
      cursor_.SetDefaultTextParameters();
      indexes_valid_ = false;
    }
  }
  sink_.Progress(step, 100);
}

std::vector<int32_t> TVerifyRepairRun::TextIndexFields() const {
  const TIndexDescriptor& text = Table().IndexFile().Descriptor(kTextIndexSlotNo);
  std::vector<int32_t> fields;
  const int count = KeyFieldListLength(text);
  for (int i = 0; i < count; ++i) fields.push_back(text.field_numbers[i]);
  return fields;
}

void TVerifyRepairRun::RecordsPhase() {
  TProgressThrottle progress = PhaseProgress(Step(kStepVerifyRecords, kStepRepairRecords));
  cursor_.SetActiveIndex(kPhysicalOrder);
  // Repair rebuilds the free chain from the deleted records it meets, so
  // the chain starts empty whatever the header said.
  if (!verify_) Table().DataFile().SetFreeHead(0);
  record_ids_.Reserve(static_cast<size_t>(std::max(0, RecordLimit())));
  for (int32_t record_no = 1; record_no <= RecordLimit(); ++record_no) {
    TPinnedRecord record = cursor_.ReadPhysicalRecord(record_no);
    try {
      CheckRecord(record, record_no);
    } catch (const std::exception& e) {
      // A failing read or write of the files ends the routine; only
      // problems of the table's contents are per-record findings.
      if (IsOperatingSystemFailure(e)) throw;
      Finding(UnexpectedRecordErrorLine(e.what(), record_no, verify_));
      // The rebuild reads every record again and drops what it cannot use.
      if (!verify_) indexes_valid_ = false;
    }
    progress.Advance(record_no, RecordLimit());
    cursor_.ReleaseRecord(record);
    cursor_.SetActiveIndex(kPhysicalOrder);
  }
  if (used_blocks_) CheckFreeBlockChain();
  progress.Finish();
}

void TVerifyRepairRun::CheckFreeBlockChain() {
  TBlobFile& file = *Table().BlobFile();
  // A free head out of range is the header check's finding (repair has
  // cleared it already).
  if (verify_ && (file.FreeHead() < 0 || file.FreeHead() > BlockLimit())) return;
  if (FreeBlockChainIsSound(file, &cursor_, *used_blocks_, BlockLimit())) return;
  if (verify_) {
    Finding(std::string(kMsgFreeBlobChainInvalid));
    return;
  }
  Finding(std::string(kMsgFreeBlobChainInvalid) + std::string(kMsgErrorFixed));
  RebuildFreeBlockChain(file, &cursor_, *used_blocks_);
}

void TVerifyRepairRun::CheckRecord(TPinnedRecord& record, int32_t record_no) {
  provisional_id_.reset();
  CheckRecordID(*record, record_no);
  if (TDataCursor::IsDeleted(*record)) {
    CheckDeletedRecord(*record, record_no);
    return;
  }

  const data::TDigest computed = cursor_.ComputeRecordHash(record.Bytes());
  if (computed != TDataCursor::StoredHashOf(*record)) {
    const int32_t id = provisional_id_.value_or(TDataCursor::RecordIDOf(*record));
    Finding(ChecksumLine(record_no, id, verify_));
    if (!verify_) TDataCursor::SetStoredHash(*record, computed);
  }
  ++active_count_;

  if (!force_ && indexes_valid_) CheckIndexKeys(KeyImage(record), record_no);

  if (cursor_.HasAutoInc()) {
    for (const data::TFieldDef& def : cursor_.FieldDefs()) {
      if (!IsAutoIncField(def)) continue;
      bool is_null = true;
      const int32_t number = Int32ByNumber(def, record.Bytes(), is_null);
      if (!is_null && number != 0) max_auto_inc_ = std::max(max_auto_inc_, number);
    }
  }
  if (HasBlobFields()) CheckBlobs(*record, record_no);
  if (!force_ && indexes_valid_) CheckTextIndex(KeyImage(record), record_no);
}

void TVerifyRepairRun::CheckRecordID(data::TRecord& record, int32_t record_no) {
  int32_t id = TDataCursor::RecordIDOf(record);
  if (id == 0 || record_ids_.Contains(id)) {
    Finding(RecordIDLine(id, record_no, verify_));
    if (verify_) {
      provisional_last_id_ = SuccessorIdentifier(provisional_last_id_);
      id = provisional_last_id_;
      provisional_id_ = id;
    } else {
      id = cursor_.NextRecordID();
      TDataCursor::SetRecordIDOf(record, id);
    }
  }
  record_ids_.Add(id);
  max_record_id_ = std::max(max_record_id_, id);
}

int32_t TVerifyRepairRun::Int32ByNumber(const data::TFieldDef& def, std::span<const uint8_t> bytes,
                                        bool& is_null) {
  std::fill_n(field_room_.begin(), 4, uint8_t{0});
  cursor_.GetFieldValue(def.FieldNo(), bytes, is_null, field_room_.data());
  return DecodeInt32(field_room_.data());
}

void TVerifyRepairRun::SetInt32ByNumber(const data::TFieldDef& def, data::TRecord& record,
                                        int32_t value) {
  std::fill(field_room_.begin(), field_room_.end(), uint8_t{0});
  EncodeInt32(field_room_.data(), value);
  cursor_.SetFieldValue(def.FieldNo(), record, field_room_.data());
}

void TVerifyRepairRun::CheckDeletedRecord(data::TRecord& record, int32_t record_no) {
  if (!verify_) cursor_.FreeRecord(record);
  if (!HasBlobFields()) return;
  const std::span<const uint8_t> bytes(record.Data(), static_cast<size_t>(record.UnitSize()));
  for (const data::TFieldDef& def : cursor_.FieldDefs()) {
    if (!IsBlobField(def)) continue;
    bool is_null = true;
    if (Int32ByNumber(def, bytes, is_null) == 0) continue;
    Finding(RecordLine(kMsgInvalidBlobOffsetIntoFile, record_no, verify_));
    if (!verify_) cursor_.SetFieldValue(def.FieldNo(), record, nullptr);
  }
}

std::span<const uint8_t> TVerifyRepairRun::KeyImage(const TPinnedRecord& record) {
  if (!provisional_id_) return record.Bytes();
  const std::span<const uint8_t> bytes = record.Bytes();
  key_image_.assign(bytes.begin(), bytes.end());
  data::SetRecordIdOf(key_image_.data(), *provisional_id_);
  return key_image_;
}

void TVerifyRepairRun::CheckIndexKeys(std::span<const uint8_t> image, int32_t record_no) {
  try {
    const int last = cursor_.SecondaryIndexCount();
    for (int slot = 0; slot <= last; ++slot) {
      cursor_.SetActiveIndex(static_cast<uint8_t>(slot));
      std::vector<uint8_t>& key = index_key_;
      cursor_.BuildKey(image, key);
      if (digest_check_) {
        record_digests_[static_cast<size_t>(slot)].Add(key, static_cast<uint32_t>(record_no));
        continue;
      }
      if (!cursor_.FindKeyForRecord(key.data(), record_no)) {
        indexes_valid_ = false;
        return;
      }
    }
  } catch (const std::exception& e) {
    if (IsOperatingSystemFailure(e)) throw;
    indexes_valid_ = false;
  }
}

void TVerifyRepairRun::CheckBlobs(data::TRecord& record, int32_t record_no) {
  const std::span<const uint8_t> bytes(record.Data(), static_cast<size_t>(record.UnitSize()));
  for (const data::TFieldDef& def : cursor_.FieldDefs()) {
    if (!IsBlobField(def)) continue;
    bool is_null = true;
    int32_t block = Int32ByNumber(def, bytes, is_null);
    if (block == 0) continue;
    if (is_null) {
      Finding(RecordLine(kMsgInvalidBlobOffsetIntoFile, record_no, verify_));
      if (!verify_) {
        cursor_.SetFieldValue(def.FieldNo(), record, nullptr);
        DroppedTextValue(def.FieldNo());
      }
      continue;
    }
    const int32_t original = block;
    if (block < 0 || block > BlockLimit()) {
      Finding(RecordLine(kMsgInvalidBlobOffsetIntoFile, record_no, verify_));
      block = 0;
    } else if (!CheckRecordBlobChain(block, record_no, cursor_.BlobIdOf(def.FieldNo(), bytes))) {
      result_ = false;
    }
    if (!verify_ && block != original) {
      SetInt32ByNumber(def, record, block);
      DroppedTextValue(def.FieldNo());
    }
  }
}

bool TVerifyRepairRun::CheckRecordBlobChain(int32_t& block, int32_t record_no, int32_t blob_id) {
  const TBlobChainRequest request{.verify = verify_,
                                  .upgrading = upgrading_,
                                  .record_no = record_no,
                                  .blob_id = blob_id,
                                  .block_count = BlockLimit(),
                                  .used = used_blocks_ ? &*used_blocks_ : nullptr};
  if (verify_) return CheckBlobChain(*Table().BlobFile(), &cursor_, request, block, sink_);
  try {
    return CheckBlobChain(*Table().BlobFile(), &cursor_, request, block, sink_);
  } catch (const std::exception& e) {
    if (IsOperatingSystemFailure(e)) throw;
    // A chain that cannot even be walked is lost to the record, the way an
    // offset outside the file is.
    Finding(RecordLine(kMsgInvalidBlobOffsetIntoFile, record_no, verify_));
    block = 0;
    return false;
  }
}

void TVerifyRepairRun::CheckTextIndex(std::span<const uint8_t> image, int32_t record_no) {
  try {
    ForEachTextKey(image, [&](const TTextKey& key) {
      if (cursor_.FindKeyForRecord(key.data(), record_no)) return true;
      indexes_valid_ = false;
      return false;
    });
  } catch (const std::exception& e) {
    if (IsOperatingSystemFailure(e)) throw;
    indexes_valid_ = false;
  }
}

void TVerifyRepairRun::IndexPagesPhase() {
  TProgressThrottle progress = PhaseProgress(Step(kStepVerifyIndexes, kStepRepairIndexes));
  const int last = cursor_.SecondaryIndexCount();
  TIndexFile& index = Table().IndexFile();
  // Each page belongs to one index or chain at most: the free and parameter
  // chains claim theirs first, then every tree as it is walked.
  // Sized from the pages the file holds, not from the header's count alone:
  // a damaged next page number must not make verify take gigabytes (a file
  // shorter than the header says fails the chain check below anyway).
  TIndexPageOwners owners(
      std::min(index.LastPageNumber(), static_cast<uint32_t>(std::max(index.UnitsOnDisk(), 0))));
  // Walks one tree; `active_count` is the number of entries it must hold
  // (none for the text index, whose entries are words).
  const auto walk = [&](int slot, std::optional<int32_t> active_count) {
    try {
      cursor_.SetActiveIndex(static_cast<uint8_t>(slot));
      const TKeyLayout layout = KeyLayoutFor(
          slot, index.Descriptor(slot), [this](int32_t no) { return cursor_.FieldDef(no); },
          static_cast<int32_t>(index.PageSize()), cursor_.TableName());
      const TKeyComparator comparator(layout, cursor_.Collation());
      const TCollationKeyComparator tree_comparator(comparator);
      const bool digest = digest_check_ && active_count.has_value();
      int64_t entries = 0;
      TIndexEntryDigest leaf_digest;
      // Every active record has exactly one key in every index, so an
      // index with more entries (say, for a record deleted since) or
      // fewer does not match the records either.
      if (!CheckIndexPages(index, slot, tree_comparator, RecordLimit(), owners,
                           entries, digest ? &leaf_digest : nullptr) ||
          (active_count && entries != *active_count) ||
          (digest && !(leaf_digest == record_digests_[static_cast<size_t>(slot)]))) {
        indexes_valid_ = false;
      }
    } catch (const std::exception& e) {
      if (IsOperatingSystemFailure(e)) throw;
      indexes_valid_ = false;
    }
  };
  if (indexes_valid_) {
    try {
      indexes_valid_ = CheckIndexFileChains(index, owners);
    } catch (const std::exception& e) {
      if (IsOperatingSystemFailure(e)) throw;
      indexes_valid_ = false;
    }
  }
  for (int slot = 0; slot <= last && indexes_valid_; ++slot) {
    // An empty table skips the walk unless the index still has pages.
    if (record_count_at_open_ >= 1 || index.RootPage(slot) != 0) walk(slot, active_count_);
    if (last > 0) progress.Advance(slot, last);
  }
  if (indexes_valid_ && index.RootPage(kTextIndexSlotNo) != 0) {
    walk(kTextIndexSlotNo, std::nullopt);
  }
  cursor_.SetActiveIndex(kPhysicalOrder);
  progress.Finish();
}

void TVerifyRepairRun::RebuildPhase() {
  if (!force_ && indexes_valid_) return;
  if (verify_) {
    Finding(std::string(kMsgIndexesInvalid));
    return;
  }
  if (!force_) sink_.Log(std::string(kMsgIndexesInvalid) + std::string(kMsgStartingToFix));

  // Parameters that loaded are written back after the index file is
  // emptied; damaged ones are dropped, which leaves the defaults in force.
  std::optional<TStoredTextParameters> parameters;
  if (text_params_loaded_) {
    try {
      parameters = ReadTextParameters(Table().IndexFile());
    } catch (const std::exception& e) {
      if (IsOperatingSystemFailure(e)) throw;
      parameters.reset();
    }
  }
  cursor_.ClearIndexes();
  if (parameters) WriteTextParameters(Table().IndexFile(), *parameters);

  // When every record keeps its keys, the indexes are loaded from sorted
  // keys and only the text index is filled record by record; otherwise the
  // file is emptied again and every record is added in physical order.
  const bool bulk = RebuildIndexesBottomUp(cursor_);
  if (!bulk) {
    cursor_.ClearIndexes();
    if (parameters) WriteTextParameters(Table().IndexFile(), *parameters);
  }

  cursor_.SetActiveIndex(kPhysicalOrder);
  TProgressThrottle progress = PhaseProgress(force_ ? kStepForcedRebuild : kStepRepairRebuild);
  if (bulk && AddTextKeys(progress)) {
    progress.Finish();
    if (!force_) LogIndexesFixed();
    return;
  }
  if (bulk) {
    // A record whose words cannot be read needs the record-by-record
    // rebuild, which empties its BLOB or drops it.
    cursor_.ClearIndexes();
    if (parameters) WriteTextParameters(Table().IndexFile(), *parameters);
    cursor_.SetActiveIndex(kPhysicalOrder);
  }
  for (int32_t record_no = 1; record_no <= cursor_.PhysicalRecordCount(); ++record_no) {
    TPinnedRecord record = cursor_.ReadPhysicalRecord(record_no);
    if (!TDataCursor::IsDeleted(*record)) {
      try {
        RebuildRecord(record, record_no);
      } catch (const std::exception& e) {
        if (IsOperatingSystemFailure(e)) throw;
        // A duplicate unique key, or a record whose keys cannot be built:
        // either way it added no key, and a record left without its keys
        // would keep the indexes invalid, so it goes (when its loss-list
        // line cannot be written it stays, and says why).
        try {
          DropRecord(*record, record_no);
        } catch (const std::exception& kept) {
          if (IsOperatingSystemFailure(kept)) throw;
          Finding(UnexpectedRebuildErrorLine(kept.what(), record_no));
        }
      }
    }
    progress.Advance(record_no, cursor_.PhysicalRecordCount());
    cursor_.ReleaseRecord(record);
    cursor_.SetActiveIndex(kPhysicalOrder);
  }
  progress.Finish();

  if (!force_) LogIndexesFixed();
}

void TVerifyRepairRun::LogIndexesFixed() {
  // The rebuilt indexes reach the disk before the line says they are fixed,
  // so a full disk ends the repair with its error instead of after the claim.
  Table().Flush(/*flush_to_disk=*/true, /*trim_cache=*/false);
  sink_.Log(std::string(kMsgIndexesFixed));
  result_ = false;
}

bool TVerifyRepairRun::AddTextKeys(TProgressThrottle& progress) {
  const bool has_text = !TextIndexFields().empty();
  for (int32_t record_no = 1; record_no <= cursor_.PhysicalRecordCount(); ++record_no) {
    if (has_text) {
      TPinnedRecord record = cursor_.ReadPhysicalRecord(record_no);
      bool readable = true;
      if (!TDataCursor::IsDeleted(*record)) {
        // All of a record's words are read before any is added.
        std::vector<TTextKey> keys;
        try {
          ForEachTextKey(record.Bytes(), [&](const TTextKey& key) {
            keys.push_back(key);
            return true;
          });
        } catch (const std::exception& e) {
          if (IsOperatingSystemFailure(e)) throw;
          readable = false;
        }
        for (const TTextKey& key : keys) cursor_.AddKey(key.data(), record_no);
      }
      cursor_.ReleaseRecord(record);
      cursor_.SetActiveIndex(kPhysicalOrder);
      if (!readable) return false;
    }
    progress.Advance(record_no, cursor_.PhysicalRecordCount());
  }
  return true;
}

void TVerifyRepairRun::RebuildRecord(TPinnedRecord& record, int32_t record_no) {
  // Everything is read and built before the first key is added, so a
  // record that fails adds no key anywhere.
  const std::vector<TTextKey> text_keys = ReadableTextKeys(*record, record_no);
  const std::span<const uint8_t> bytes = record.Bytes();
  const int last = cursor_.SecondaryIndexCount();
  for (int slot = 0; slot <= last; ++slot) {
    if (!cursor_.IsUniqueIndex(slot)) continue;
    cursor_.SetActiveIndex(static_cast<uint8_t>(slot));
    const std::vector<uint8_t> key = cursor_.BuildKey(bytes);
    if (cursor_.FindKey(key.data())) cursor_.RaiseKeyViolation();
  }
  std::vector<std::vector<uint8_t>> keys;
  for (int slot = 0; slot <= last; ++slot) {
    cursor_.SetActiveIndex(static_cast<uint8_t>(slot));
    keys.push_back(cursor_.BuildKey(bytes));
  }
  for (int slot = 0; slot <= last; ++slot) {
    cursor_.SetActiveIndex(static_cast<uint8_t>(slot));
    cursor_.AddKey(keys[static_cast<size_t>(slot)].data(), record_no);
  }
  if (text_keys.empty()) return;
  cursor_.SetActiveIndex(kTextIndexSlotNo);
  for (const TTextKey& key : text_keys) cursor_.AddKey(key.data(), record_no);
}

std::vector<TTextKey> TVerifyRepairRun::ReadableTextKeys(data::TRecord& record,
                                                         int32_t record_no) {
  std::vector<TTextKey> keys;
  const std::vector<int32_t> fields = TextIndexFields();
  if (fields.empty()) return keys;
  const std::span<const uint8_t> image(record.Data(), static_cast<size_t>(record.UnitSize()));
  cursor_.SetActiveIndex(kTextIndexSlotNo);
  for (const int32_t field_no : fields) {
    bool is_null = true;
    cursor_.GetFieldValue(field_no, image, is_null, nullptr);
    if (is_null) continue;
    try {
      for (const TTextKey& key : cursor_.TextKeysOf(field_no, image)) keys.push_back(key);
    } catch (const std::exception& e) {
      const data::TFieldDef* def = cursor_.FieldDef(field_no);
      if (IsOperatingSystemFailure(e) || def == nullptr || !IsBlobField(*def)) throw;
      // A BLOB whose text cannot be read is emptied; its blocks stay
      // where they are, no longer referenced.
      Finding(RecordLine(kMsgInvalidBlobOffsetIntoFile, record_no, /*verify=*/false));
      cursor_.SetFieldValue(field_no, record, nullptr);
    }
  }
  return keys;
}

template <typename Visit>
void TVerifyRepairRun::ForEachTextKey(std::span<const uint8_t> image, Visit visit) {
  const std::vector<int32_t> fields = TextIndexFields();
  if (fields.empty()) return;
  cursor_.SetActiveIndex(kTextIndexSlotNo);
  for (const int32_t field_no : fields) {
    bool is_null = true;
    cursor_.GetFieldValue(field_no, image, is_null, nullptr);
    if (is_null) continue;
    for (const TTextKey& key : cursor_.TextKeysOf(field_no, image)) {
      if (!visit(key)) return;
    }
  }
}

void TVerifyRepairRun::DropRecord(data::TRecord& record, int32_t record_no) {
  const std::string line = std::string(kMsgRebuildKeyError) + std::to_string(record_no) +
                           std::string(kMsgRecordDeleted);
  // The record's values go to the loss list first; when that cannot be
  // written the record stays (the error reaches the rebuild's handler).
  AppendLostRecord(cursor_, TLostRecord{.record_no = record_no,
                                        .image = std::span<const uint8_t>(
                                            record.Data(), static_cast<size_t>(record.UnitSize())),
                                        .reason = line});
  Finding(line);
  // The record added no key (its keys are all built before the first is
  // added), so no words need removing; its BLOB chains go back to the free
  // chain.
  if (HasBlobFields()) {
    const std::span<const uint8_t> bytes(record.Data(), static_cast<size_t>(record.UnitSize()));
    for (const data::TFieldDef& def : cursor_.FieldDefs()) {
      if (!IsBlobField(def)) continue;
      bool is_null = true;
      const int32_t block = Int32ByNumber(def, bytes, is_null);
      if (block != 0) {
        try {
          Table().BlobFile()->FreeBlobChain(&cursor_, block);
        } catch (const std::exception& e) {
          if (IsOperatingSystemFailure(e)) throw;
          // A chain that cannot be walked is left where it is; the record
          // still loses its reference to it.
        }
      }
      cursor_.SetFieldValue(def.FieldNo(), record, nullptr);
    }
  }
  cursor_.FreeRecord(record);
  --active_count_;
}

void TVerifyRepairRun::CountersPhase() {
  if (verify_) {
    if (provisional_last_id_ < max_record_id_) {
      Finding(std::string(kMsgInvalidNextRecordID) + std::to_string(provisional_last_id_));
    }
  } else if (cursor_.LastRecordID() < max_record_id_) {
    Finding(std::string(kMsgInvalidNextRecordID) + std::to_string(cursor_.LastRecordID()) +
            std::string(kMsgErrorFixed));
    cursor_.SetLastRecordID(max_record_id_);
  }

  if (cursor_.LastAutoIncValue() < max_auto_inc_) {
    std::string line =
        std::string(kMsgInvalidNextAutoInc) + std::to_string(cursor_.LastAutoIncValue());
    if (!verify_) line += kMsgErrorFixed;
    Finding(line);
    if (!verify_) cursor_.SetLastAutoIncValue(max_auto_inc_);
  }

  if (cursor_.RecordCount() != active_count_) {
    std::string line = std::string(kMsgInvalidRecordCount) + std::to_string(cursor_.RecordCount());
    if (!verify_) line += kMsgErrorFixed;
    Finding(line);
    if (!verify_) cursor_.SetRecordCount(active_count_);
  }
}

}  // namespace

bool RunVerifyRepair(TDataCursor& cursor, const TVerifyRepairOptions& options) {
  TVerifyRepairRun run(cursor, options);
  return run.Run();
}

}  // namespace varnex
