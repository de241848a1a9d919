/*
 * Implements a table component that locates a table by database and table name and opens it
 * through a data cursor on a database found in a named session. The name and open-mode setters
 * refuse changes while the dataset is active. The table holds its database through a bit set of
 * use reasons. The first reason acquired finds or creates the database, connects it and registers
 * this table. Clearing the last reason unregisters the table and may free a temporary database.
 * Opening, version and record-count queries and index-definition reads each name their own reason,
 * so they can overlap without reconnecting.
 */
#include "varnex/varnex_table.h"

#include "varnex/component_errors.h"
#include "components/table_scopes.h"
#include "components/table_version.h"
#include "varnex/varnex_database.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"
#include "engine/core/data_engine.h"
#include "engine/cursor/data_cursor.h"
#include "engine/core/table_name.h"

namespace varnex {

namespace {

constexpr char kPathDelimiter = '/';
constexpr const char* kMemoryName = "Memory";

// A name holding the '/' delimiter counts as a path: "data/sales" does, "sales" does not.
bool IsPath(const std::string& name) { return name.find(kPathDelimiter) != std::string::npos; }

// Only A to Z are folded to lower case, so other bytes must match exactly; strings of unequal
// length fail at once.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TVARNEXTable::TVARNEXTable() = default;

// SetActive(false) returns at once on a closed table, so destroying one does nothing here.
TVARNEXTable::~TVARNEXTable() {
  try {
    SetActive(false);
  } catch (...) {
    // Closing writes headers back; a failure here has nowhere to go.
  }
}

void TVARNEXTable::CheckClosed() const {
  if (Active()) RaiseDatabaseError(kDatasetOpenText);
}

// Equal names return before the closed check, so setting the same name again on an open table is
// allowed. When the name carries a directory, that directory becomes the database name and only
// the file part is kept. A name without a directory leaves the database name as it was.
void TVARNEXTable::SetTableName(const std::string& name) {
  if (name == table_name_) return;
  CheckClosed();
  const TTablePathParts parts = SplitTablePath(name);
  if (!parts.directory.empty()) SetDatabaseName(std::string(parts.directory));
  table_name_ = std::string(parts.file_name);
  // Cached field and index definitions describe the old table and are reread on next use.
  index_defs_up_to_date_ = false;
}

void TVARNEXTable::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  CheckClosed();
  // Besides being closed, the table must hold no database, because database_ was found under the
  // old name.
  if (database_ != nullptr) RaiseDatabaseError(kDatabaseOpenText);
  database_name_ = name;
  index_defs_up_to_date_ = false;
}

void TVARNEXTable::SetSessionName(const std::string& name) {
  // Unlike the other setters, the closed check comes before the equality test, so even an
  // unchanged session name raises on an open table.
  CheckClosed();
  if (name == session_name_) return;
  session_name_ = name;
  index_defs_up_to_date_ = false;
}

void TVARNEXTable::SetReadOnly(bool read_only) {
  if (read_only == read_only_) return;
  CheckClosed();
  read_only_ = read_only;
}

void TVARNEXTable::SetExclusive(bool exclusive) {
  if (exclusive == exclusive_) return;
  CheckClosed();
  exclusive_ = exclusive;
}

void TVARNEXTable::SetIndexName(const std::string& name) { index_name_ = name; }

std::string TVARNEXTable::EngineVersion() const { return kComponentEngineVersion; }

std::string TVARNEXTable::CursorTableName() const {
  return TableNameOf(table_name_, Engine().TableDataExtension());
}

// ---- the database in use ----

void TVARNEXTable::AcquireDatabase(TDatabaseUseReason reason) {
  // Each reason is one bit, so acquiring a reason already held does nothing and calls for one
  // reason do not nest.
  const uint16_t bit = ReasonBit(reason);
  if ((use_reasons_ & bit) != 0) return;
  // Only the first reason looks the database up. It activates the session, finds the database by
  // name, and creates a temporary one when none exists.
  if (use_reasons_ == 0) {
    TVARNEXSession& session = TVARNEXEngine::Instance().SessionByName(session_name_);
    session.SetActive(true);
    TVARNEXDatabase* database = session.FindDatabase(database_name_);
    if (database == nullptr) {
      database = &session.CreateTemporaryDatabase(database_name_);
      // A local session given a path uses it as the temporary database's directory, unless its
      // last part is "Memory" in any letter case, as in "x/memory".
      if (session.SessionType() == TSessionType::kLocal && IsPath(database_name_) &&
          !SameTextIgnoringCase(std::string(SplitTablePath(database_name_).file_name), kMemoryName)) {
        database->SetDirectory(database_name_);
      }
    }
    // If connecting throws, a temporary database with no users is freed before rethrowing. No bit
    // is then set and database_ is left unchanged.
    try {
      database->SetConnected(true);
    } catch (...) {
      if (database->Temporary() && database->UserCount() == 0) {
        session.FreeTemporaryDatabase(*database);
      }
      throw;
    }
    // Registration happens only after the connection succeeded.
    database->RegisterUser(*this);
    database_ = database;
  }
  use_reasons_ |= bit;
}

void TVARNEXTable::ReleaseDatabase(TDatabaseUseReason reason) noexcept {
  const uint16_t bit = ReasonBit(reason);
  if ((use_reasons_ & bit) == 0) return;
  use_reasons_ &= static_cast<uint16_t>(~bit);
  // The database is let go only when the last reason's bit is cleared. database_ is emptied before
  // unregistering.
  if (use_reasons_ != 0 || database_ == nullptr) return;
  TVARNEXDatabase* database = database_;
  database_ = nullptr;
  database->UnregisterUser(*this);
  if (database->Temporary() && !database->KeepConnection() && database->UserCount() == 0) {
    database->Session().FreeTemporaryDatabase(*database);
  }
}

// Drops the cursor and every reason at once; unlike ReleaseDatabase, it neither unregisters from
// nor frees the database.
void TVARNEXTable::LoseDatabase() noexcept {
  if (own_cursor_ != nullptr) {
    own_cursor_->CloseCursor();
    own_cursor_.reset();
  }
  use_reasons_ = 0;
  database_ = nullptr;
}

// Needs a held database, since database_ is dereferenced without a check.
std::unique_ptr<TDataCursor> TVARNEXTable::NewCursor(bool exclusive) const {
  auto cursor = std::make_unique<TDataCursor>(*database_->DataDirectory());
  cursor->SetTableName(CursorTableName());
  cursor->SetExclusive(exclusive);
  cursor->SetReadOnly(read_only_);
  return cursor;
}

// ---- the dataset ----

void TVARNEXTable::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    TUseScope use(*this, TDatabaseUseReason::kOpenDataset);
    std::unique_ptr<TDataCursor> cursor = NewCursor(exclusive_);
    cursor->OpenCursor();
    // read_only_ is replaced by what the opened cursor reports.
    read_only_ = cursor->ReadOnly();
    own_cursor_ = std::move(cursor);
    // The open reason stays held only once the cursor has opened; an exception before this line
    // leaves the scope to handle it.
    use.Keep();
    return;
  }
  // own_cursor_ is emptied before the cursor is closed.
  std::unique_ptr<TDataCursor> cursor = std::move(own_cursor_);
  cursor->CloseCursor();
  cursor.reset();
  ReleaseDatabase(TDatabaseUseReason::kOpenDataset);
}

// ---- information ----

std::string TVARNEXTable::TableVersion() {
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  // An open dataset reads the version from its open data file; otherwise the closed table's files
  // in the data directory are read.
  if (own_cursor_ != nullptr && own_cursor_->Table() != nullptr) {
    return TableVersionName(own_cursor_->Table()->DataFile().Version());
  }
  return ClosedTableVersion(*database_->DataDirectory(), CursorTableName());
}

int32_t TVARNEXTable::RecordCount() {
  TUseScope use(*this, TDatabaseUseReason::kMaintenance);
  // Counts through a separate maintenance cursor rather than the open one.
  TMaintenanceCursor cursor(*this, false);
  cursor->OpenCursor();
  return cursor->RecordCount();
}

const TFieldDefs& TVARNEXTable::FieldDefs() {
  if (!index_defs_up_to_date_) UpdateIndexDefs();
  return field_defs_;
}

const TIndexDefs& TVARNEXTable::IndexDefs() {
  if (!index_defs_up_to_date_) UpdateIndexDefs();
  return index_defs_;
}

void TVARNEXTable::GetIndexNames(std::vector<std::string>& list) {
  if (!index_defs_up_to_date_) UpdateIndexDefs();
  list.clear();
  for (const TIndexDef& def : index_defs_) {
    // Indexes with an empty name are left out of the list.
    if (!def.name.empty()) list.push_back(def.name);
  }
}

void TVARNEXTable::UpdateIndexDefs() {
  TUseScope use(*this, TDatabaseUseReason::kIndexDefinitions);
  TMaintenanceCursor cursor(*this, false);
  cursor->OpenCursor();
  ReadIndexDefs(*cursor);
  // The flag is set only after reading succeeded, so a failed read is retried on the next call.
  index_defs_up_to_date_ = true;
}

}  // namespace varnex
