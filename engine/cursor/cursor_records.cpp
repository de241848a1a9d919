// Physical records and field values of TDataCursor.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/blob/blob_buffer.h"
#include "engine/blob/blob_reference.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/record_layout.h"

namespace varnex {

// Record numbers run from 1 to NextRecordNo() - 1; for example, NextRecordNo 11 gives 10.
int32_t TDataCursor::PhysicalRecordCount() const { return Data().NextRecordNo() - 1; }

int32_t TDataCursor::RecordSize() const { return Data().Header().record_size; }

// Tracks runs of adjacent reads for read-ahead. Reading 5, 6, 7 gives forward with run 3; reading
// 6 next gives backward with run 2, since the previous read counts; a jump gives kNone with run 1.
TPinnedRecord TDataCursor::ReadPhysicalRecord(int32_t record_no) {
  data::TDataFile& file = Data();
  if (record_no < 1 || record_no > PhysicalRecordCount()) {
    RaiseTableError(VARNEX_RECNOTFOUND, table_name_);
  }
  TReadDirection direction = TReadDirection::kNone;
  if (last_physical_read_ > 0 && record_no == last_physical_read_ + 1) {
    direction = TReadDirection::kForward;
  } else if (last_physical_read_ > 0 && record_no == last_physical_read_ - 1) {
    direction = TReadDirection::kBackward;
  }
  if (direction == TReadDirection::kNone) {
    physical_run_ = 1;
  } else if (direction == physical_direction_) {
    // Saturates at INT32_MAX instead of overflowing.
    physical_run_ = physical_run_ < INT32_MAX ? physical_run_ + 1 : physical_run_;
  } else {
    physical_run_ = 2;
  }
  physical_direction_ = direction;
  last_physical_read_ = record_no;
  data::TRecord* record = nullptr;
  if (!file.GetRecord(this, record_no, record, direction, direction != TReadDirection::kNone)) {
    // A failed read forgets the position, so the next read starts a new run.
    last_physical_read_ = 0;
    RaiseTableError(VARNEX_KEYORRECDELETED, table_name_);
  }
  return TPinnedRecord(file, record);
}

// Estimates how many records lie ahead in the current run: the run length capped by what remains
// in that direction, never below 1. For example, run 3 forward at record 9 of 10 gives min(3, 2) =
// 2.
int32_t TDataCursor::PhysicallyConsecutiveAhead(TReadDirection direction) const {
  if (direction == TReadDirection::kNone || direction != physical_direction_ ||
      last_physical_read_ <= 0) {
    return 1;
  }
  const int32_t room = direction == TReadDirection::kForward
                           ? PhysicalRecordCount() - last_physical_read_ + 1
                           : last_physical_read_;
  return std::max(1, std::min(physical_run_, room));
}

void TDataCursor::SetRecordIDOf(data::TRecord& record, int32_t id) {
  // Marked dirty so that the change is written back.
  record.SetRecordID(id);
  record.SetDirty(true);
}

void TDataCursor::SetStoredHash(data::TRecord& record, const data::TDigest& digest) {
  record.SetRecordHash(digest);
  record.SetDirty(true);
}

void TDataCursor::FreeRecord(data::TRecord& record) {
  data::TDataFile& file = Data();
  // A head that names the record after the last one is no chain at all.
  if (file.FreeHead() == static_cast<uint32_t>(file.NextRecordNo())) file.SetFreeHead(0);
  file.FreeRecord(record);
  record.SetDirty(true);
}

TPinnedRecord TDataCursor::AllocateRecord() {
  data::TDataFile& file = Data();
  data::TRecord* record = nullptr;
  if (!file.AllocateRecord(this, record)) RaiseTableError(VARNEX_KEYORRECDELETED, table_name_);
  return TPinnedRecord(file, record);
}

// Record id and hash have built-in definitions under reserved numbers; other numbers are matched
// by a linear search of fields_, giving null when absent.
const data::TFieldDef* TDataCursor::FieldDef(int32_t field_no) const {
  if (field_no == kRecordIdFieldNo) return &data::RecordIdFieldDef();
  if (field_no == kRecordHashFieldNo) return &data::RecordHashFieldDef();
  for (const data::TFieldDef& def : fields_) {
    if (def.FieldNo() == field_no) return &def;
  }
  return nullptr;
}

const data::TFieldDef* TDataCursor::FieldByName(std::string_view name) const {
  for (const data::TFieldDef& def : fields_) {
    if (data::SameName(def.name, name)) return &def;
  }
  return nullptr;
}

void TDataCursor::GetFieldValue(int32_t field_no, std::span<const uint8_t> record, bool& is_null,
                                uint8_t* value) const {
  const data::TFieldDef* def = FieldDef(field_no);
  if (def == nullptr) {
    RaiseEngineError(VARNEX_INVALIDFIELDNAME,
                     TErrorContext{.table = table_name_, .field = std::to_string(field_no)});
  }
  // The value is reported null when LoadFieldValue finds no stored value.
  is_null = !data::LoadFieldValue(record, *def, value);
}

int32_t TDataCursor::BlobIdOf(int32_t field_no, std::span<const uint8_t> record) const {
  const data::TFieldDef* def = FieldDef(field_no);
  if (def == nullptr || def->Type() != TFieldType::kBlob) {
    RaiseEngineError(VARNEX_NOTABLOB,
                     TErrorContext{.table = table_name_, .field = std::to_string(field_no)});
  }
  const size_t at = def->DataOffset() + kBlobRefBlobIdOffset;
  // A record too short to hold the id gives 0 instead of reading past its end.
  if (at + 4 > record.size()) return 0;
  return DecodeInt32(record.data() + at);
}

data::TCaseMapper TDataCursor::CaseMapper() const {
  // The mapper captures only the collation pointer, not the cursor.
  const TLocaleCollation* collation = collation_;
  return [collation](std::span<char> text, bool upper) {
    auto* bytes = reinterpret_cast<uint8_t*>(text.data());
    if (upper) {
      collation->UpperCase(bytes, text.size());
    } else {
      collation->LowerCase(bytes, text.size());
    }
  };
}

void TDataCursor::SetFieldValue(int32_t field_no, std::span<uint8_t> record, const uint8_t* value,
                                bool force) {
  const data::TFieldDef* def = FieldDef(field_no);
  if (def == nullptr) {
    RaiseEngineError(VARNEX_INVALIDFIELDNAME,
                     TErrorContext{.table = table_name_, .field = std::to_string(field_no)});
  }
  // Writes to hidden fields are ignored silently; computed fields are written only when forced.
  if (def->IsHidden()) return;
  if (def->computed && !force) return;
  data::StoreFieldValue(record, *def, value, CaseMapper());
}

void TDataCursor::SetFieldValue(int32_t field_no, data::TRecord& record, const uint8_t* value,
                                bool force) {
  // The span covers the record's whole unit.
  SetFieldValue(field_no, std::span<uint8_t>(record.Data(), static_cast<size_t>(record.UnitSize())),
                value, force);
  record.SetDirty(true);
}

std::vector<uint8_t> TDataCursor::ReadBlobValue(int32_t field_no, std::span<const uint8_t> record) {
  const data::TFieldDef* def = FieldDef(field_no);
  if (def == nullptr || def->Type() != TFieldType::kBlob) {
    RaiseEngineError(VARNEX_NOTABLOB,
                     TErrorContext{.table = table_name_, .field = std::to_string(field_no)});
  }
  const size_t at = def->DataOffset();
  // A record too short for the reference, or one with no reference, gives an empty value without
  // touching the blob file.
  if (at + kBlobPhysicalSize > record.size()) return {};
  const TBlobReference reference = TBlobReference::DecodeFrom(record.data() + at);
  if (!reference.HasValue()) return {};
  // Reading identifies the record by its id, with record number 0.
  TBlobBuffer buffer(this, TBlobRecordIdentity{0, data::RecordIdOf(record.data())},
                     static_cast<int16_t>(field_no), def->compression, TBlobOpenMode::kRead);
  buffer.SetReference(reference);
  Blob(field_no).ReadBlob(this, buffer);
  return buffer.Value();
}

data::TDigest TDataCursor::ComputeRecordHash(std::span<const uint8_t> record) const {
  return data::ComputeRecordHash(record, fields_);
}

TRecordImage TDataCursor::NewRecord() const {
  // A blank image laid out by this table's field definitions and record size.
  return TRecordImage(fields_, static_cast<size_t>(RecordSize()), table_name_, CaseMapper());
}

}  // namespace varnex
