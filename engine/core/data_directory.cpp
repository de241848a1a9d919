// A directory's open tables: finding, opening, closing, renaming and
// deleting them, and its lock manager.
#include "engine/core/data_directory.h"
#include "engine/base/short_string.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/directory_listing.h"
#include "engine/core/memory_lock_file.h"
#include "engine/core/name_compare.h"
#include "engine/file/file_registry.h"
#include "engine/file/swap_intent.h"

namespace varnex {

TDataDirectory::TDataDirectory(TDataSession& session, std::string_view name, std::string path)
    : session_(&session),
      name_(CutAtCharacter(name, kMaxDirectoryNameLength)),
      path_(std::move(path)),
      in_memory_(TDataSession::IsMemoryName(name)) {}

// Expiring alive_ first makes every AliveToken held elsewhere report the directory as gone before
// any table or cursor reference is dropped.
TDataDirectory::~TDataDirectory() {
  alive_.reset();
  for (auto& table : tables_) {
    // A table still open is closed whatever its count. The count is zeroed first so the table
    // records no openers once its files are closed.
    if (table->OpenCount() > 0) {
      table->open_count_ = 0;
      table->CloseFiles();
    }
  }
  // Tables are freed only after all their files are closed. cursors_ holds plain pointers, so
  // clearing it frees no cursor.
  tables_.clear();
  cursors_.clear();
  // locks_ is null when OpenLockFile never ran for this directory.
  if (locks_ != nullptr) locks_->CloseLockFile();
}

// Builds the lock manager from the directory name, path and engine settings. An in-memory
// directory gets a memory lock file from the file registry instead of a disk lock file.
void TDataDirectory::OpenLockFile() {
  locks_ = std::make_unique<TDataDirectoryLocks>(name_, path_,
                                                 session_->DataEngine().Settings());
  if (in_memory_) {
    // Sessions of one process share the in-memory tables; its memory lock
    // file makes them exclude each other and see each other's changes.
    locks_->OpenLockStore(std::make_unique<TMemoryLockFile>(
        session_->DataEngine().FileRegistry(), locks_->lock_file_name()));
    return;
  }
  // ListTables is passed as a callback rather than a list, so the table names are read only when
  // the lock manager calls it. The lambda captures this.
  locks_->OpenLockFile([this] { return ListTables(); });
}

// ---- table names ----

std::string TDataDirectory::TableNameOf(std::string_view name) const {
  return varnex::TableNameOf(name, session_->DataEngine().TableDataExtension());
}

// No separator is added, so this depends on path_ ending in '/'. For example, path "/db/" and
// table "Orders" with data extension ".vdt" give "/db/Orders.vdt". Any kind other than data or
// index takes the BLOB extension.
std::string TDataDirectory::TableFileName(std::string_view table_name,
                                          TTableFileKind kind) const {
  const TDataEngine& engine = session_->DataEngine();
  const std::string& ext = kind == TTableFileKind::kData    ? engine.TableDataExtension()
                           : kind == TTableFileKind::kIndex ? engine.TableIndexExtension()
                                                            : engine.TableBlobExtension();
  return path_ + std::string(table_name) + ext;
}

bool TDataDirectory::TableExists(std::string_view name) const {
  // Existence is judged by the data file alone. The registry is told whether to look among memory
  // files.
  const std::string file = TableFileName(TableNameOf(name), TTableFileKind::kData);
  return session_->DataEngine().FileRegistry().Exists(file, in_memory_);
}

std::vector<std::string> TDataDirectory::ListTables() const {
  // An in-memory directory has no directory files to scan, so its list is empty.
  if (in_memory_) return {};
  return ListTableNames(path_, session_->DataEngine().TableDataExtension());
}

// ---- open tables ----

size_t TDataDirectory::LowerBound(const std::string& name) const {
  // Binary search with CompareNameText. It is only valid because OpenTable inserts every table at
  // this same position, which keeps tables_ sorted by that comparison.
  auto it = std::lower_bound(tables_.begin(), tables_.end(), name,
                             [](const std::unique_ptr<TDataTable>& t, const std::string& n) {
                               return CompareNameText(t->Name(), n) < 0;
                             });
  return static_cast<size_t>(it - tables_.begin());
}

TDataTable* TDataDirectory::FindTable(std::string_view name) const {
  const std::string table_name = TableNameOf(name);
  const size_t pos = LowerBound(table_name);
  // The lower bound is only a candidate; SameNameText confirms the name. A closed in-memory table
  // that is still listed is found too.
  if (pos < tables_.size() && SameNameText(tables_[pos]->Name(), table_name)) {
    return tables_[pos].get();
  }
  return nullptr;
}

void TDataDirectory::RecoverTable(std::string_view name) {
  // Skipped for in-memory tables, and for a table this directory has open, whose files are in use.
  if (in_memory_) return;
  const std::string table_name = TableNameOf(name);
  if (const TDataTable* open = FindTable(table_name); open != nullptr && open->OpenCount() > 0) {
    return;
  }
  const TDataEngine& engine = session_->DataEngine();
  for (std::string& line :
       RecoverSwap(path_, table_name,
                   {engine.TableDataExtension(), engine.TableIndexExtension(),
                    engine.TableBlobExtension()})) {
    // Each log line is kept with its table name until TakeNotes moves it out.
    notes_.emplace_back(table_name, std::move(line));
  }
}

void TDataDirectory::RecoverTables() {
  if (in_memory_) return;
  // The names come from the swap intent files, not the data files, because a data file may be set
  // aside mid-swap.
  for (const std::string& name : ListTableNames(path_, kSwapIntentExtension)) {
    try {
      RecoverTable(name);
    } catch (const EVARNEXEngineError&) {
      // Still being swapped, or not settled now: the table's own open
      // tries again and reports it.
    }
  }
}

std::vector<std::string> TDataDirectory::TakeNotes(std::string_view name) {
  const std::string table_name = TableNameOf(name);
  std::vector<std::string> lines;
  // Matching lines are moved out in the order they were stored and erased, so a second call for
  // the same table returns nothing until RecoverTable adds more.
  std::erase_if(notes_, [&](std::pair<std::string, std::string>& note) {
    if (!SameNameText(note.first, table_name)) return false;
    lines.push_back(std::move(note.second));
    return true;
  });
  return lines;
}

TDataTable& TDataDirectory::OpenTable(std::string_view name, bool exclusive, bool maintenance) {
  const std::string table_name = TableNameOf(name);
  // Recovery runs before the lookup. For a table already open it returns at once.
  RecoverTable(table_name);
  const size_t pos = LowerBound(table_name);
  if (pos < tables_.size() && SameNameText(tables_[pos]->Name(), table_name)) {
    TDataTable& table = *tables_[pos];
    // A listed table with no openers (an in-memory table after its last close) reopens its files
    // in the requested mode.
    if (table.open_count_ == 0) {
      table.OpenFiles(exclusive, maintenance);
    } else if (table.exclusive_ || exclusive) {
      RaiseTableError(VARNEX_OSEACCES, table_name);
    }
    ++table.open_count_;
    return table;
  }
  auto table = std::make_unique<TDataTable>(*this, table_name);
  // The files are opened before the table is inserted, so a failing open leaves tables_ unchanged
  // and the unique_ptr frees the table.
  table->OpenFiles(exclusive, maintenance);
  table->open_count_ = 1;
  tables_.insert(tables_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(table));
  // The pointer was moved into tables_, so the result is taken from there.
  return *tables_[pos];
}

void TDataDirectory::CloseTable(TDataTable& table) {
  // A table with no openers is ignored, so an extra close does not drive the count negative.
  if (table.open_count_ <= 0) return;
  if (--table.open_count_ > 0) return;
  table.CloseFiles();
  // A closed disk table is freed with everything it allocated, so a run
  // over thousands of tables needs the memory of one; a later open starts
  // afresh from its files. In-memory tables stay listed.
  if (in_memory_) return;
  // Once erased, the table object is destroyed, and the caller's reference must not be used again.
  const size_t pos = LowerBound(table.Name());
  // The identity test removes only this exact object.
  if (pos < tables_.size() && tables_[pos].get() == &table) {
    tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(pos));
  }
}

void TDataDirectory::FlushTable(TDataTable& table, bool flush_to_disk, bool trim_cache) {
  table.Flush(flush_to_disk, trim_cache);
}

// ---- rename and delete ----

void TDataDirectory::CheckNameFree(const std::string& name, bool must_be_free) const {
  const TDataTable* table = FindTable(name);
  // A listed but closed table passes. Only an open one blocks the name.
  if (table != nullptr && table->OpenCount() > 0) RaiseTableError(VARNEX_TABLEOPEN, name);
  if (must_be_free && TableExists(name)) RaiseTableError(VARNEX_TABLEEXISTS, name);
}

namespace {

void CheckFileResult(int32_t result, const std::string& table_name) {
  // A negative result carries the error code negated: -5 raises code 5. Zero or more passes.
  if (result < 0) RaiseTableError(static_cast<uint16_t>(-result), table_name);
}

}  // namespace

void TDataDirectory::RenameTable(std::string_view old_name, std::string_view new_name) {
  const std::string from = TableNameOf(old_name);
  const std::string to = TableNameOf(new_name);
  CheckNameFree(from, false);
  if (!TableExists(from)) RaiseTableError(VARNEX_OSENOENT, from);
  // When the names differ only in case or trimming, the target is not required to be free, so such
  // a rename is allowed.
  if (!SameNameText(from, to)) CheckNameFree(to, true);
  TFileRegistry& registry = session_->DataEngine().FileRegistry();
  for (TTableFileKind kind : {TTableFileKind::kData, TTableFileKind::kIndex,
                              TTableFileKind::kBlob}) {
    const std::string from_file = TableFileName(from, kind);
    // The data file is always renamed; the index and BLOB files only when they exist.
    if (kind != TTableFileKind::kData && !registry.Exists(from_file, in_memory_)) continue;
    CheckFileResult(registry.Rename(from_file, in_memory_, TableFileName(to, kind)), from);
  }
  // A listed closed (in-memory) table entry is dropped, so a later open under the new name starts
  // from the renamed files.
  if (TDataTable* listed = FindTable(from); listed != nullptr) {
    tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(LowerBound(listed->Name())));
  }
}

void TDataDirectory::DeleteTable(std::string_view name) {
  const std::string table_name = TableNameOf(name);
  CheckNameFree(table_name, false);
  if (!TableExists(table_name)) RaiseTableError(VARNEX_OSENOENT, table_name);
  TFileRegistry& registry = session_->DataEngine().FileRegistry();
  for (TTableFileKind kind : {TTableFileKind::kData, TTableFileKind::kIndex,
                              TTableFileKind::kBlob}) {
    const std::string file = TableFileName(table_name, kind);
    // As in RenameTable, a missing index or BLOB file is skipped, but the data file must be
    // deleted.
    if (kind != TTableFileKind::kData && !registry.Exists(file, in_memory_)) continue;
    CheckFileResult(registry.Delete(file, in_memory_), table_name);
  }
  if (TDataTable* listed = FindTable(table_name); listed != nullptr) {
    tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(LowerBound(listed->Name())));
  }
}

// ---- cursors ----

void TDataDirectory::RegisterCursor(TDataCursor* cursor) {
  // Duplicates are ignored, so one UnregisterCursor call removes a cursor completely.
  if (std::find(cursors_.begin(), cursors_.end(), cursor) == cursors_.end()) {
    cursors_.push_back(cursor);
  }
}

void TDataDirectory::UnregisterCursor(TDataCursor* cursor) {
  // A pointer that is not registered leaves the list unchanged.
  std::erase(cursors_, cursor);
}

}  // namespace varnex
