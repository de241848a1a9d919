// Opening, closing, flushing and change checks of one table.
#include "engine/core/data_table.h"

#include <utility>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/short_string.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_file_lock_target.h"
#include "engine/core/mirrored_lock_target.h"
#include "engine/file/file_registry.h"
#include "engine/locking/table_locks.h"

namespace varnex {

// The data and index file objects exist for the table's whole life; the BLOB file object is made
// only while opening. The casts choose which owner interface each file sees.
TDataTable::TDataTable(TDataDirectory& directory, std::string name)
    : directory_(&directory),
      name_(std::move(name)),
      data_file_(std::make_unique<data::TDataFile>(Engine().FileRegistry(),
                                                   static_cast<data::TDataFileOwner&>(*this))),
      index_file_(std::make_unique<TIndexFile>(Engine().FileRegistry(),
                                               static_cast<TIndexFileOwner&>(*this))) {
  // The name is cut after the member initializers run, so the file objects get only the owner, not
  // the name.
  name_ = std::string(CutAtCharacter(name_, kMaxTableNameLength));
}

TDataTable::~TDataTable() { CloseFiles(); }

TDataSession& TDataTable::Session() const { return directory_->Session(); }

bool TDataTable::InMemory() const { return directory_->InMemory(); }

bool TDataTable::HasBlobFields() const { return data_file_->BlobFieldCount() > 0; }

std::string TDataTable::FileName(TTableFileKind kind) const {
  return directory_->TableFileName(name_, kind);
}

int32_t TDataTable::IndexPageSize() const {
  const int32_t stored = data_file_->IndexPageSize();
  // Only a maintenance open with an invalid stored size reports the nearest valid size; otherwise
  // the stored value is returned unchanged.
  return IndexPageSizeReplaced() ? data::NearestValidIndexPageSize(stored) : stored;
}

bool TDataTable::IndexPageSizeReplaced() const {
  return maintenance_open_ && !data::IsValidIndexPageSize(data_file_->IndexPageSize());
}

const data::TFieldDef* TDataTable::FieldDef(int32_t field_no) const {
  return data_file_->FieldDef(field_no);
}

// ---- opening and closing ----

void TDataTable::ConfigureFile(TEngineFile& file, TTableFileKind kind, bool exclusive) const {
  file.SetFileName(FileName(kind));
  file.SetInMemory(InMemory());
  file.SetExclusive(exclusive);
  // The read-only flag is cleared before every open; whether a file actually ended up read-only is
  // read back from it after the open.
  file.SetReadOnly(false);
}

void TDataTable::MakeBlobFile() {
  const int32_t stored = data_file_->BlobBlockSize();
  // Same rule as IndexPageSize: the nearest valid block size is used only in a maintenance open
  // whose stored size is invalid.
  const int32_t block_size = maintenance_open_ && !data::IsValidBlobBlockSize(stored)
                                 ? data::NearestValidBlobBlockSize(stored)
                                 : stored;
  blob_file_ = std::make_unique<TBlobFile>(Engine().FileRegistry(),
                                           static_cast<data::TDataFileOwner&>(*this), block_size);
}

void TDataTable::RecreateIndexFile() {
  // Create, close and reopen, so the new file is opened the same way as an existing one;
  // IndexRecreated() reports it until ClearIndexRecreated.
  index_file_->Create();
  index_file_->Close();
  index_file_->Open();
  index_recreated_ = true;
}

void TDataTable::OpenIndexFile() {
  ConfigureFile(*index_file_, TTableFileKind::kIndex, exclusive_);
  index_file_->SetMaintenanceOpen(maintenance_open_);
  try {
    index_file_->Open();
  } catch (const EVARNEXEngineError& e) {
    // Only a missing index file is recreated; any other error reaches OpenFiles, which closes
    // everything and rethrows.
    if (e.ErrorCode() != VARNEX_OSENOENT) throw;
    RecreateIndexFile();
  }
}

void TDataTable::OpenFiles(bool exclusive, bool maintenance) {
  // All per-open state is reset before any file opens, so nothing is left from a previous open.
  exclusive_ = exclusive;
  maintenance_open_ = maintenance;
  data_file_->SetMaintenanceOpen(maintenance);
  read_only_ = false;
  index_recreated_ = false;
  header_changed_ = false;
  written_since_open_ = false;
  try {
    ConfigureFile(*data_file_, TTableFileKind::kData, exclusive_);
    data_file_->Open();
    OpenIndexFile();
    // A maintenance open goes by the definitions, whose BLOB fields the
    // header's count is checked against: a count without BLOB fields needs
    // no BLOB file, and BLOB fields under a count of 0 have one when it is
    // there.
    const bool defined = data::BlobFieldCountOf(data_file_->FieldDefs()) > 0;
    // A normal open trusts the header's BLOB count; a maintenance open uses the field definitions
    // instead.
    if (maintenance_open_ ? defined : HasBlobFields()) {
      MakeBlobFile();
      ConfigureFile(*blob_file_, TTableFileKind::kBlob, exclusive_);
      try {
        blob_file_->Open();
      } catch (const EVARNEXEngineError& e) {
        // The error is swallowed only in a maintenance open, with a header count of 0 and a
        // missing file; the table then opens without a BLOB file.
        if (!maintenance_open_ || HasBlobFields() || e.ErrorCode() != VARNEX_OSENOENT) throw;
        blob_file_.reset();
      }
    }
    bool read_only_attribute =
        data_file_->ReadOnlyByAttribute() || index_file_->ReadOnlyByAttribute();
    // Any read-only file makes the table read-only, while the read-only attribute, tracked
    // separately, only decides whether a lock-file entry is taken.
    read_only_ = data_file_->ReadOnly() || index_file_->ReadOnly();
    if (blob_file_ != nullptr) {
      read_only_attribute = read_only_attribute || blob_file_->ReadOnlyByAttribute();
      read_only_ = read_only_ || blob_file_->ReadOnly();
    }
    TDataDirectoryLocks* directory_locks = directory_->Locks();
    if (!exclusive_ && !read_only_attribute && directory_locks != nullptr) {
      table_locks_ = &directory_locks->TableLocks(name_);
    }
    data_lock_target_ = std::make_unique<TEngineFileLockTarget>(*data_file_);
    TLockableFile* record_lock_file = data_lock_target_.get();
    // A data file open only for reading takes no write lock: its locks are
    // mirrored exclusively in the lock file (mirrored_lock_target.h). The
    // table is registered for its number even when, being read-only by
    // attribute, it takes no lock-file table locks.
    if (!exclusive_ && data_file_->ReadOnly() && directory_locks != nullptr &&
        directory_locks->LockTarget() != nullptr) {
      // An existing entry supplies the number; otherwise the entry is looked up only to get its
      // number, and table_locks_ stays null.
      const int32_t number = table_locks_ != nullptr
                                 ? table_locks_->number()
                                 : directory_locks->TableLocks(name_).number();
      mirrored_lock_target_ = std::make_unique<TMirroredLockTarget>(
          *data_lock_target_, *directory_locks->LockTarget(), number, EngineSettings());
      record_lock_file = mirrored_lock_target_.get();
    }
    // The hooks let the record-lock object call back into this table's read lock, change check and
    // table-lock state.
    TTableLockHooks hooks;
    hooks.lock_read_and_check = [this] { return LockRead(); };
    hooks.unlock_read = [this] { UnlockRead(); };
    hooks.check_changes = [this] { CheckForChanges(nullptr); };
    hooks.holds_table_lock = [this] { return table_locks_ != nullptr && table_locks_->flags() != 0; };
    record_locks_ = std::make_unique<TDataFileLocks>(record_lock_file, name_,
                                                     EngineSettings(), Session().LockSettings(),
                                                     std::move(hooks));
    record_locks_->SetExclusive(exclusive_);
    open_ = true;
  } catch (...) {
    // Any failure closes whatever was opened so far, then rethrows.
    CloseFiles();
    throw;
  }
}

void TDataTable::CloseFiles() noexcept {
  try {
    // Headers are written while the files and locks still exist.
    Flush(false, false);
  } catch (...) {
    // Header write-back at close is best effort.
  }
  if (record_locks_ != nullptr) record_locks_->ReleaseAll();
  // The record locks go before the lock targets they hold a pointer to.
  record_locks_.reset();
  mirrored_lock_target_.reset();
  data_lock_target_.reset();
  if (table_locks_ != nullptr) table_locks_->ReleaseAll();
  table_locks_ = nullptr;
  // Each close is wrapped on its own, so one failing close does not skip the others.
  try {
    index_file_->Close();
  } catch (...) {
  }
  try {
    if (blob_file_ != nullptr) blob_file_->Close();
  } catch (...) {
  }
  blob_file_.reset();
  try {
    data_file_->Close();
  } catch (...) {
  }
  // The password is reset, so a later open must find it again.
  password_ = TDataPassword();
  open_ = false;
  exclusive_ = false;
  read_only_ = false;
  index_recreated_ = false;
  written_since_open_ = false;
}

// ---- flushing ----

namespace {

void FinishFile(TBufferedFile& file, bool flush_to_disk, bool trim_cache) {
  if (flush_to_disk) file.FlushFile();
  if (trim_cache) file.TrimCache();
}

}  // namespace

void TDataTable::Flush(bool flush_to_disk, bool trim_cache) {
  // The session's force flag turns every flush into a flush to disk.
  const bool to_disk = flush_to_disk || ForceBufferFlush();
  if (data_file_->IsOpen() && !read_only_) {
    data_file_->FlushDirty();
    // header_changed_ follows the data and index headers only; the BLOB header's write result is
    // ignored.
    if (data_file_->WriteHeader(false)) header_changed_ = true;
    if (data_file_->FieldDefsChanged()) data_file_->WriteFieldDefs();
    FinishFile(*data_file_, to_disk, trim_cache);
  }
  if (index_file_->IsOpen() && !read_only_) {
    index_file_->FlushDirty();
    if (index_file_->WriteHeader(false)) header_changed_ = true;
    if (index_file_->DescriptorsChanged()) index_file_->WriteDescriptors(false);
    FinishFile(*index_file_, to_disk, trim_cache);
  }
  if (blob_file_ != nullptr && blob_file_->IsOpen() && !read_only_) {
    blob_file_->FlushDirty();
    blob_file_->WriteHeader(false);
    FinishFile(*blob_file_, to_disk, trim_cache);
  }
}

// ---- locks and change detection ----

bool TDataTable::LockRead() {
  if (table_locks_ == nullptr) return false;
  // The change check runs only after a read lock newly taken here.
  if (!table_locks_->LockRead()) return false;
  CheckForChanges(nullptr);
  return true;
}

void TDataTable::UnlockRead() {
  // Without a held read lock this does nothing, so extra calls are harmless.
  if (table_locks_ != nullptr && (table_locks_->flags() & TDataTableLocks::kReadFlag) != 0) {
    table_locks_->UnlockRead();
  }
}

bool TDataTable::LockWrite() {
  if (table_locks_ == nullptr) return false;
  // An already held write lock returns false and skips the change check.
  if ((table_locks_->flags() & TDataTableLocks::kWriteFlag) != 0) return false;
  // InTransaction always returns false here, so the argument is always true.
  table_locks_->LockWrite(!InTransaction());
  CheckForChanges(nullptr);
  return true;
}

void TDataTable::UnlockWrite() {
  if (table_locks_ == nullptr || (table_locks_->flags() & TDataTableLocks::kWriteFlag) == 0) {
    return;
  }
  // Others must see what this writer changed once the lock is gone.
  Flush(false, false);
  // The flush before this line makes the changes visible before the lock is released.
  table_locks_->UnlockWrite(!InTransaction());
}

namespace {

// Re-reads a header without local changes; true when its counter moved.
template <typename TFile>
bool HeaderMoved(TFile& file, bool locally_changed) {
  // A header with unwritten local changes is not reread, so those changes are kept.
  if (!file.IsOpen() || locally_changed) return false;
  const int64_t before = file.ChangeCount();
  file.ReadHeader();
  // For example, a counter of 7 before and 9 after the read counts as moved.
  return file.ChangeCount() != before;
}

}  // namespace

bool TDataTable::CheckForChanges(TDataCursor* /*cursor*/) {
  // Closed or exclusive tables return false without reading any header.
  if (!open_ || exclusive_) return false;
  bool changed = HeaderMoved(*data_file_, data_file_->HeaderChangedFlag());
  // The HeaderMoved call comes before ||, so every file's header is read even after one has moved.
  changed = HeaderMoved(*index_file_, index_file_->HeaderChangedFlag()) || changed;
  if (blob_file_ != nullptr) {
    changed = HeaderMoved(*blob_file_, blob_file_->HeaderIsChanged()) || changed;
  }
  if (changed) {
    // Any moved counter drops the buffers of all three files, not only the file that changed.
    data_file_->DropAll();
    index_file_->DropAll();
    if (blob_file_ != nullptr) blob_file_->DropAll();
  }
  return changed;
}

// ---- owner answers ----

const TEngineSettings& TDataTable::EngineSettings() const {
  return Session().DataEngine().Settings();
}

bool TDataTable::ForceBufferFlush() const { return Session().ForceBufferFlush(); }

bool TDataTable::StrictChangeDetection() const { return Session().StrictChangeDetection(); }

bool TDataTable::Encrypted() const { return data_file_->Encrypted(); }

void TDataTable::EncryptBuffer(std::span<uint8_t> data) {
  // Without a password context the buffer passes through unchanged; the same holds for
  // DecryptBuffer.
  if (password_.HasContext()) password_.EncryptBuffer(data);
}

void TDataTable::DecryptBuffer(std::span<uint8_t> data) {
  if (password_.HasContext()) password_.DecryptBuffer(data);
}

bool TDataTable::FindPassword(std::span<const uint8_t, 16> check_value) {
  TPasswordList& passwords = Session().Passwords();
  for (;;) {
    // The active passwords are tried in order; when none matches, the request handler decides
    // whether the list is tried again (true) or the search fails (false).
    for (const TDataPasswordRef& candidate : passwords.ActivePasswords()) {
      if (candidate->CheckValueMatches(check_value)) {
        password_ = *candidate;
        return true;
      }
    }
    if (!passwords.RequestPassword()) return false;
  }
}

bool TDataTable::ValidLocale(int32_t locale) const {
  // The locale is passed as an unsigned value, so a negative one becomes a large number.
  return Session().DataEngine().IsValidLocale(static_cast<uint32_t>(locale));
}

}  // namespace varnex
