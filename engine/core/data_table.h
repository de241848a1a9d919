// TDataTable: one open physical table of a directory, shared by every cursor
// of that directory. It owns the table's data, index and BLOB file objects
// and answers what they need from their table (TDataFileOwner for the data
// file and the BLOB file, TIndexFileOwner for the index file).
//
// Invariants:
//  1. The files are open exactly while OpenCount() > 0; the first open
//     opens them, the last close writes pending headers back and closes
//     them (TDataDirectory::OpenTable / CloseTable keep the count).
//  2. The BLOB file exists only while the table is open and its field
//     definitions contain BLOB fields.
//  3. A shared table (not exclusive, no read-only attribute) of a local
//     directory with a lock manager has a lock-file entry (TableLocks());
//     an exclusive one has none and takes no lock-file locks. A shared
//     table whose data file is open only for reading takes its record,
//     table and semaphore locks also in its window of the lock file, so
//     they still exclude every other user (mirrored_lock_target.h).
//  4. The password is the one that opened (or created) the table; it is
//     used for every encrypt and decrypt of the table's buffers.
//  5. The change check re-reads only headers that hold no local changes, and
//     drops the buffers of all three files when any counter moved.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/blob/blob_file.h"
#include "engine/crypto/data_password.h"
#include "engine/data/data_file.h"
#include "engine/data/data_file_owner.h"
#include "engine/index/index_file.h"
#include "engine/index/index_file_owner.h"
#include "engine/locking/data_file_locks.h"
#include "engine/locking/range_lock_file.h"

namespace varnex {

class TDataDirectory;
class TDataSession;
class TDataTableLocks;

// Which of a table's files a name is built for.
enum class TTableFileKind : uint8_t { kData, kIndex, kBlob };

class TDataTable final : public data::TDataFileOwner, public TIndexFileOwner {
 public:
  // Created by the directory; name without extension (cut to 60).
  TDataTable(TDataDirectory& directory, std::string name);
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  TDataDirectory& Directory() const { return *directory_; }
  TDataSession& Session() const;
  const std::string& Name() const { return name_; }

  // ---- the three files ----
  data::TDataFile& DataFile() { return *data_file_; }
  const data::TDataFile& DataFile() const { return *data_file_; }
  TIndexFile& IndexFile() { return *index_file_; }
  const TIndexFile& IndexFile() const { return *index_file_; }
  // Null when the table has no BLOB fields or is closed.
  TBlobFile* BlobFile() { return blob_file_.get(); }
  const TBlobFile* BlobFile() const { return blob_file_.get(); }
  bool HasBlobFields() const;
  // Full path of one of the table's files.
  std::string FileName(TTableFileKind kind) const;

  // ---- state ----
  int32_t OpenCount() const { return open_count_; }
  int32_t PlainCursorCount() const { return plain_cursor_count_; }
  void SetPlainCursorCount(int32_t count) { plain_cursor_count_ = count; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return read_only_; }
  bool IsOpen() const { return open_; }
  bool IndexRecreated() const { return index_recreated_; }
  void ClearIndexRecreated() { index_recreated_ = false; }
  // Set whenever a data or index header was written.
  bool HeaderChangedSinceOpen() const { return header_changed_; }
  void SetHeaderChangedSinceOpen() { header_changed_ = true; }
  bool InMemory() const;

  // ---- table attributes ----
  int32_t Locale() const { return data_file_->Locale(); }
  int32_t IndexPageSize() const override;
  // True when this maintenance open reads the index file in another page
  // size than the header's (which no table can have): its pages are not
  // to be trusted.
  bool IndexPageSizeReplaced() const;
  const data::TFieldDef* FieldDef(int32_t field_no) const override;
  const TDataPassword& Password() const { return password_; }
  // The table's root page of an index slot (0 when empty).
  uint32_t RootPage(int slot) const { return index_file_->RootPage(slot); }

  // ---- lock-file locks of a shared table (no-ops otherwise) ----
  // The lock-file entry, or null (exclusive, read-only attribute, memory).
  TDataTableLocks* TableLocks() const { return table_locks_; }
  // Read lock; when newly taken the headers are checked for changes.
  // Returns true when this call took the lock.
  bool LockRead();
  void UnlockRead();
  // Write lock (with the transaction byte unless in a transaction); when
  // newly taken the headers are checked for changes. Returns true when this
  // call took the lock.
  bool LockWrite();
  void UnlockWrite();

  // Record, table and semaphore locks in the data file; null while the
  // table is closed. An exclusive table takes none (they succeed at once).
  TDataFileLocks* RecordLocks() { return record_locks_.get(); }

  // Writes dirty buffers and changed headers and definitions of all three
  // files (see TDataDirectory::FlushTable).
  void Flush(bool flush_to_disk, bool trim_cache);

  // ---- TBufferedFileOwner ----
  std::string TableName() const override { return name_; }
  const TEngineSettings& EngineSettings() const override;
  bool InTransaction() const override { return false; }
  void MarkWritten() override { written_since_open_ = true; }
  bool WrittenSinceOpen() const override { return written_since_open_; }
  bool ForceBufferFlush() const override;
  bool StrictChangeDetection() const override;
  bool CheckForChanges(TDataCursor* cursor) override;
  bool Encrypted() const override;
  void EncryptBuffer(std::span<uint8_t> data) override;
  void DecryptBuffer(std::span<uint8_t> data) override;

  // ---- TDataFileOwner ----
  bool FindPassword(std::span<const uint8_t, 16> check_value) override;
  bool ValidLocale(int32_t locale) const override;

 private:
  friend class TDataDirectory;

  // Opens the three files (the first reference); on failure everything is
  // closed again and the error re-raised. A maintenance open (verify,
  // repair) gets past header values the open refuses otherwise, so that
  // the header checks can report them: definitions past the limit or the
  // file's end, and an index page or BLOB block size no table can have,
  // which the files are then read with the nearest valid size.
  void OpenFiles(bool exclusive, bool maintenance);
  // Writes pending headers back (errors ignored), releases the locks and
  // closes the files.
  void CloseFiles() noexcept;
  void OpenIndexFile();
  void RecreateIndexFile();
  void ConfigureFile(TEngineFile& file, TTableFileKind kind, bool exclusive) const;
  // Makes the BLOB file object for the open data file's block size.
  void MakeBlobFile();
  // Used by CreateTable: the password of a new encrypted table.
  void SetPassword(const TDataPassword& password) { password_ = password; }

  TDataDirectory* directory_;
  std::string name_;
  TDataPassword password_;
  std::unique_ptr<data::TDataFile> data_file_;
  std::unique_ptr<TIndexFile> index_file_;
  std::unique_ptr<TBlobFile> blob_file_;
  TDataTableLocks* table_locks_ = nullptr;
  std::unique_ptr<TLockableFile> data_lock_target_;
  // Set while the data file is open only for reading and the directory's
  // locking is enabled: record locks go through it (mirrored_lock_target.h).
  std::unique_ptr<TLockableFile> mirrored_lock_target_;
  std::unique_ptr<TDataFileLocks> record_locks_;
  int32_t open_count_ = 0;
  int32_t plain_cursor_count_ = 0;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool open_ = false;
  bool index_recreated_ = false;
  bool header_changed_ = false;
  bool written_since_open_ = false;
  bool write_locked_here_ = false;
  bool maintenance_open_ = false;
};

}  // namespace varnex
