// Posting a new record through TDataCursor.
//
//  1. Everything that can reject the record (required, minimum, maximum,
//     unique keys) is checked on a work copy before the data file is
//     touched.
//  2. Identifiers are taken in two halves: the work copy gets the next
//     values without storing them; once the record is placed the counters
//     take the values the record holds.
#include <algorithm>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_buffer.h"
#include "engine/blob/blob_reference.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/field_constraints.h"
#include "engine/data/record_layout.h"

namespace varnex {

namespace {

// Only integer fields with the auto-increment subtype count.
bool IsAutoInc(const data::TFieldDef& def) {
  return def.Type() == TFieldType::kInteger && def.sub_type == SubTypeCode(TFieldSubType::kAutoInc);
}

// Holds the table's write lock for a scope.
class TWriteLockScope {
 public:
  // The destructor unlocks only when LockWrite returned true, so a scope that took nothing
  // releases nothing.
  explicit TWriteLockScope(TDataTable& table) : table_(&table), took_(table.LockWrite()) {}
  ~TWriteLockScope() {
    if (took_) table_->UnlockWrite();
  }
  TWriteLockScope(const TWriteLockScope&) = delete;
  TWriteLockScope& operator=(const TWriteLockScope&) = delete;

 private:
  TDataTable* table_;
  bool took_;
};

}  // namespace

// Writes every pending blob in one WriteBlob call, then stores each field's presence byte at
// offset and its encoded reference at DataOffset in the record. Blob returns the table's single
// blob file for any field number, so the first pending field is enough to reach it.
void TDataCursor::WritePendingBlobs(TPinnedRecord& record,
                                    const std::map<int32_t, std::vector<uint8_t>>& pending) {
  if (pending.empty()) return;
  std::vector<std::unique_ptr<TBlobBuffer>> buffers;
  std::vector<TBlobBuffer*> views;
  const TBlobRecordIdentity identity{record.RecordNo(), record->RecordID()};
  for (const auto& [field_no, bytes] : pending) {
    const data::TFieldDef* def = FieldDef(field_no);
    auto buffer = std::make_unique<TBlobBuffer>(this, identity, static_cast<int16_t>(field_no),
                                                def->compression, TBlobOpenMode::kWrite);
    buffer->SetValue(bytes);
    views.push_back(buffer.get());
    buffers.push_back(std::move(buffer));
  }
  Blob(pending.begin()->first).WriteBlob(this, views, [this] { return NextBlobID(); });
  std::span<uint8_t> bytes = record.Bytes();
  for (const auto& buffer : buffers) {
    const data::TFieldDef* def = FieldDef(buffer->FieldNumber());
    const TBlobReference reference = buffer->Reference();
    bytes[def->offset] = reference.HasValue() ? 1 : 0;
    reference.EncodeTo(bytes.data() + def->DataOffset());
  }
  record->SetDirty(true);
}

int32_t TDataCursor::InsertRecord(const TRecordImage& image, const TInsertOptions& options) {
  CheckNotReadOnly();
  data::TDataFile& file = Data();
  // Held for the whole insert, and released by the scope when any check below throws.
  TWriteLockScope lock(*table_);
  const auto& pending = image.PendingBlobs();
  // Rejected before anything changes, naming the first pending blob field.
  if (!pending.empty() && table_->BlobFile() == nullptr) {
    RaiseEngineError(VARNEX_NOTABLOB, TErrorContext{.table = table_name_,
                                                    .field = FieldLabel(pending.begin()->first)});
  }

  // The work copy: system area cleared, fields from the image.
  std::vector<uint8_t> work(static_cast<size_t>(RecordSize()), 0);
  const std::span<const uint8_t> source = image.Bytes();
  const size_t copied = std::min(work.size(), source.size());
  // Bytes before kRecordIdOffset stay zero, so the system area is never taken from the image, and
  // an image shorter than RecordSize leaves the tail zero.
  if (copied > kRecordIdOffset) {
    std::copy(source.begin() + kRecordIdOffset, source.begin() + static_cast<std::ptrdiff_t>(copied),
              work.begin() + kRecordIdOffset);
  }

  // First half: identifiers and auto-increment values, counters untouched.
  int32_t next_auto_inc = file.PreparedAutoIncValue();
  for (const data::TFieldDef& def : fields_) {
    if (!IsAutoInc(def) || data::LoadFieldValue(work, def, nullptr)) continue;
    uint8_t raw[4];
    EncodeInt32(raw, next_auto_inc);
    data::StoreFieldValue(work, def, raw);
    // Wraps from 2147483647 to 1.
    next_auto_inc = SuccessorIdentifier(next_auto_inc);
  }
  if (options.check_constraints) {
    CheckFieldConstraints(work, fields_, *collation_, table_name_,
                          [&pending](int32_t no) { return pending.contains(no); });
  }
  // With keep_record_id the id copied from the image at kRecordIdOffset stays as it is.
  if (!options.keep_record_id) data::SetRecordIdOf(work.data(), file.PreparedRecordID());
  // Computed after the id and auto-increment values are filled in, so the hash covers the values
  // that will be stored.
  if (options.compute_hash) data::SetRecordHashOf(work.data(), ComputeRecordHash(work));

  const int32_t index_count = SecondaryIndexCount();
  const uint8_t saved_index = active_index_;
  // Slots 0..index_count are the primary and secondary indexes; the text slot is not checked here.
  for (int slot = 0; slot <= index_count && !options.skip_indexes; ++slot) {
    if (!IsUniqueIndex(slot)) continue;
    const std::vector<uint8_t> key = KeyFor(slot, work);
    if (TreeOf(slot).Find(key.data()).Valid()) {
      // RaiseKeyViolation names the active slot, so the clashing slot is made active, with its
      // keys cached and the walk reset, just before raising.
      active_index_ = static_cast<uint8_t>(slot);
      walk_position_ = {};
      KeysOf(slot);
      RaiseKeyViolation();
    }
  }
  active_index_ = saved_index;

  // Place the record.
  TPinnedRecord record = AllocateRecord();
  std::span<uint8_t> bytes = record.Bytes();
  const size_t placed = std::min(bytes.size(), work.size());
  // The allocated record keeps its own bytes before kRecordIdOffset; only the id onward comes from
  // the work copy.
  if (placed > kRecordIdOffset) {
    std::copy(work.begin() + kRecordIdOffset, work.begin() + static_cast<std::ptrdiff_t>(placed),
              bytes.begin() + kRecordIdOffset);
  }
  record->SetDirty(true);
  const int32_t record_no = record.RecordNo();
  file.IncRecordCount();

  // Second half: the counters take the values the record holds.
  file.NoteRecordPosted(data::RecordIdOf(bytes.data()));
  for (const data::TFieldDef& def : fields_) {
    if (!IsAutoInc(def)) continue;
    uint8_t raw[4] = {};
    // A null auto-increment field leaves the counter alone.
    if (data::LoadFieldValue(bytes, def, raw)) file.NoteAutoIncPosted(DecodeInt32(raw));
  }

  if (!options.skip_indexes) table_->IndexFile().NoteKeyInserts();
  // Unlike the check loop, every slot gets a key, unique or not.
  for (int slot = 0; slot <= index_count && !options.skip_indexes; ++slot) {
    const std::vector<uint8_t> key = KeyFor(slot, bytes);
    TreeOf(slot).Insert(key.data(), static_cast<uint32_t>(record_no));
  }
  // Text keys read blob fields from pending, because the blobs are written only in the next step.
  AddTextKeys(bytes, record_no, pending);
  WritePendingBlobs(record, pending);
  current_record_ = record_no;
  return record_no;
}

// Adds one key per word of each text-indexed field, each key carrying the record id, all under the
// same record number.
void TDataCursor::AddTextKeys(std::span<const uint8_t> record, int32_t record_no,
                              const std::map<int32_t, std::vector<uint8_t>>& pending) {
  const std::vector<int32_t> text_fields = TextIndexFields();
  if (text_fields.empty()) return;
  const int32_t record_id = data::RecordIdOf(record.data());
  TIndexTree tree = TreeOf(kTextIndexSlotNo);
  for (const int32_t field_no : text_fields) {
    const std::string text = FieldText(field_no, record, &pending);
    if (text.empty()) continue;
    for (const TTextKey& key :
         BuildTextKeys(static_cast<uint16_t>(field_no), text, record_id, TextParameters())) {
      tree.Insert(key.data(), static_cast<uint32_t>(record_no));
    }
  }
}

}  // namespace varnex
