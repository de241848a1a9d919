/*
 * Ties a cursor to its directory. Construction registers it; OpenCursor opens the table through
 * the directory, attaches the field definitions, collation and read-ahead query, then selects the
 * primary index; CloseCursor releases the table and resets all per-table state. The directory's
 * alive token guards every call back into a directory that may already be freed. Data, Index and
 * Blob raise errors when no table is attached, and the counter methods forward to the data file.
 */
#include "engine/cursor/data_cursor.h"

#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_name.h"

namespace varnex {

TDataCursor::TDataCursor(TDataDirectory& directory)
    : directory_(&directory), directory_alive_(directory.AliveToken()) {
  directory_->RegisterCursor(this);
}

TDataCursor::~TDataCursor() {
  CloseCursor();
  // Unregisters only while the directory still exists.
  if (!directory_alive_.expired()) directory_->UnregisterCursor(this);
}

void TDataCursor::SetTableName(std::string_view name) {
  // The stored name includes the engine's table data extension.
  table_name_ = TableNameOf(name, Session().DataEngine().TableDataExtension());
}

void TDataCursor::OpenCursor() {
  // An open cursor is left as it is. On failure the cursor is closed before rethrowing, so it is
  // left inactive with the table released.
  if (active_) return;
  try {
    OpenTableProper();
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TDataCursor::OpenTableProper() {
  TDataTable& table = directory_->OpenTable(table_name_, exclusive_, maintenance_open_);
  table_ = &table;
  active_ = true;
  // What the open did to settle an interrupted file swap goes to the log
  // of the operation that opened it.
  if (callbacks_.HasLogHandler()) {
    for (const std::string& line : directory_->TakeNotes(table_name_)) DoLog(line);
  }
  AttachTable(table);
  // A maintenance open stops after attaching: no header check and no index selection.
  if (maintenance_open_) return;
  // Headers are verified only by the first opener of the table.
  if (table.OpenCount() == 1) ValidateHeaders();
  SetActiveIndex(kPrimaryIndexSlot);
}

void TDataCursor::LoadFieldDefs(const TDataTable& table) {
  fields_ = table.DataFile().FieldDefs();
  // Recomputed on each load, so a reload picks up added or removed auto-increment fields.
  has_auto_inc_ = false;
  for (const data::TFieldDef& def : fields_) {
    if (def.Type() == TFieldType::kInteger && def.sub_type == SubTypeCode(TFieldSubType::kAutoInc)) {
      has_auto_inc_ = true;
    }
  }
}

void TDataCursor::ReloadFieldDefs() {
  if (table_ != nullptr) LoadFieldDefs(*table_);
}

void TDataCursor::AttachTable(TDataTable& table) {
  // read_only_ is only raised here, never cleared.
  if (table.ReadOnly()) read_only_ = true;
  LoadFieldDefs(table);
  collation_ = &TLocaleCollation::Get(static_cast<uint32_t>(table.Locale()), table_name_);
  // Reset to physical order so that the following SetActiveIndex(kPrimaryIndexSlot) does not
  // return early and does build the primary keys.
  active_index_ = kPhysicalOrder;
  keys_.clear();
  text_params_.reset();
  walk_position_ = {};
  current_record_ = 0;
  last_physical_read_ = 0;
  physical_direction_ = TReadDirection::kNone;
  physical_run_ = 0;
  // The data file asks the cursor how far a physical read run extends, to size its read-ahead.
  table.DataFile().SetCursorReadAheadQuery([](TDataCursor* cursor, TReadDirection direction) {
    return cursor->PhysicallyConsecutiveAhead(direction);
  });
}

void TDataCursor::ValidateHeaders() {
  // Unlocks on both paths only if LockRead reported taking the lock.
  const bool took = table_->LockRead();
  try {
    table_->DataFile().VerifyHeader();
    // A recreated index file's header is not verified.
    if (!table_->IndexRecreated()) table_->IndexFile().VerifyHeader();
    if (table_->BlobFile() != nullptr) table_->BlobFile()->VerifyHeader();
  } catch (...) {
    if (took) table_->UnlockRead();
    throw;
  }
  if (took) table_->UnlockRead();
}

void TDataCursor::CloseCursor() noexcept {
  if (table_ != nullptr) {
    TDataTable* table = table_;
    // Cleared before CloseTable, so a throwing close cannot lead to a second close.
    table_ = nullptr;
    // A freed directory has closed and freed its tables already.
    if (!directory_alive_.expired()) {
      try {
        directory_->CloseTable(*table);
      } catch (...) {
        // Closing writes headers back; a failure there leaves nothing to undo.
      }
    }
  }
  keys_.clear();
  text_params_.reset();
  fields_.clear();
  has_auto_inc_ = false;
  active_index_ = kPhysicalOrder;
  walk_position_ = {};
  current_record_ = 0;
  // Handlers are dropped on every close, including a failed open, so they must be set again before
  // reopening.
  callbacks_.Clear();
  active_ = false;
}

void TDataCursor::CreateTable(const TTableDefinition& definition,
                              const TCreateTableOptions& options) {
  // Creating a table leaves the cursor open and exclusive; a failure while attaching closes it
  // again.
  CheckNotActive();
  TDataTable& table = directory_->CreateTable(table_name_, definition, options);
  table_ = &table;
  active_ = true;
  exclusive_ = true;
  try {
    AttachTable(table);
    SetActiveIndex(kPrimaryIndexSlot);
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TDataCursor::CheckNotActive() const {
  if (active_) RaiseTableError(VARNEX_TABLEOPEN, table_name_);
}

void TDataCursor::CheckExclusive() const {
  if (!exclusive_) RaiseTableError(VARNEX_NEEDEXCLACCESS, table_name_);
}

void TDataCursor::CheckNotReadOnly() const {
  if (read_only_) RaiseTableError(VARNEX_OSEACCES, table_name_);
}

data::TDataFile& TDataCursor::Data() const {
  // Both file accessors raise VARNEX_NOCURRREC while no table is attached.
  if (table_ == nullptr) RaiseTableError(VARNEX_NOCURRREC, table_name_);
  return table_->DataFile();
}

TIndexFile& TDataCursor::Index() const {
  if (table_ == nullptr) RaiseTableError(VARNEX_NOCURRREC, table_name_);
  return table_->IndexFile();
}

std::string TDataCursor::FieldLabel(int32_t field_no) const {
  const data::TFieldDef* def = table_ != nullptr ? FieldDef(field_no) : nullptr;
  // Falls back to the field number when there is no table, no such field or an empty name.
  return def != nullptr && !def->name.empty() ? def->name : std::to_string(field_no);
}

TBlobFile& TDataCursor::Blob(int32_t field_no) const {
  if (table_ == nullptr || table_->BlobFile() == nullptr) {
    RaiseEngineError(VARNEX_NOTABLOB,
                     TErrorContext{.table = table_name_, .field = FieldLabel(field_no)});
  }
  return *table_->BlobFile();
}

// ---- counters ----

int32_t TDataCursor::RecordCount() const { return Data().RecordCount(); }

void TDataCursor::SetRecordCount(int32_t count) { Data().SetRecordCount(count); }

int32_t TDataCursor::LastRecordID() const { return Data().LastRecordID(); }

void TDataCursor::SetLastRecordID(int32_t id) { Data().SetLastRecordID(id); }

int32_t TDataCursor::NextRecordID() { return Data().NextRecordID(); }

int32_t TDataCursor::LastAutoIncValue() const { return Data().LastAutoIncValue(); }

void TDataCursor::SetLastAutoIncValue(int32_t value) { Data().SetLastAutoIncValue(value); }

int32_t TDataCursor::NextBlobID() { return Data().NextBlobID(); }

int32_t TDataCursor::BlobBlockCount() const {
  // 0 when no table or no blob file is attached, instead of raising.
  if (table_ == nullptr || table_->BlobFile() == nullptr) return 0;
  return table_->BlobFile()->LastUnitNumber();
}

int32_t TDataCursor::BlobFieldCount() const { return Data().BlobFieldCount(); }

int32_t TDataCursor::SecondaryIndexCount() const { return Index().SecondaryCount(); }

int32_t TDataCursor::ProgressStepSize() const { return Session().ProgressStepSize(); }

}  // namespace varnex
