// TEngineFile: the per-table view of one file. It opens its file
// through a file registry (file_registry.h), keeps the logical handle and
// the open flags, and turns every negative result of the layer below into an
// EVARNEXEngineError naming the file.
//
// Rules:
//  1. Open, CreateFile, DeleteFile and RenameFile go through the registry, so
//     one TBaseFile object (and one OS handle) serves every opener of a name
//     in this process; an exclusive open conflicts (11013) with any other.
//  2. Physical reads and writes act at the OS file position, which every
//     opener shares: callers hold EnterFileLock/LeaveFileLock across each
//     Seek-plus-ReadBuffer or Seek-plus-WriteBuffer sequence (TFileLockGuard).
//     The lock nests; a copy holds the locks of both files.
//  3. ReadBuffer raises 9217 VARNEX_READERR when fewer bytes than requested
//     were read (unless allow_short); WriteBuffer raises 9218
//     VARNEX_WRITEERR when fewer were written. WriteBuffer of 0 bytes
//     truncates the file at the current position.
//  4. GetFileSize seeks to the end and restores the previous position, also
//     when the seek raises.
//  5. Copies move 65536-byte chunks; the compressed copy format is
//     described in copy_format.h and docs/file-layer.md.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"

namespace varnex {

class TBaseFile;
class TFileRegistry;

// The process-wide default registry (until TDataEngine owns one).
TFileRegistry& DefaultFileRegistry();

// Receives (file name, percent done): 0 at the start, then whenever the
// rounded percentage has grown by at least the copy's progress step, and 100
// at the end (engine/base/progress_throttle.h).
using TCopyProgress = std::function<void(const std::string& file_name, int percent)>;
// Replacements for zlib (the engine events OnCompress/OnDecompress). Each
// fills `out` and returns false on failure. Decompression knows the largest
// possible result (one 65536-byte chunk).
using TCompressHook =
    std::function<bool(int level, std::span<const uint8_t> in, std::vector<uint8_t>& out)>;
using TDecompressHook =
    std::function<bool(std::span<const uint8_t> in, size_t max_out, std::vector<uint8_t>& out)>;

struct TCopyOptions {
  // 0 = plain copy; 1..9 = compressed copy at this zlib level.
  int compression = 0;
  // Percent steps between progress reports (<= 0: only 0 and 100).
  int progress_step = 0;
  TCopyProgress progress;
  TCompressHook compress;
  TDecompressHook decompress;
};

class TEngineFile {
 public:
  explicit TEngineFile(TFileRegistry& registry);
  TEngineFile();  // uses DefaultFileRegistry()
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // ---- virtual slots, in their fixed order ----
  virtual std::string GetFileName() const;
  // Opens FileName() with the exclusive/read-only/temporary/hidden flags
  // set beforehand; afterwards ReadOnly() and ReadOnlyByAttribute() tell
  // how it was opened. A missing file raises 11010.
  virtual void Open();
  // Closes the handle (no-op when closed).
  virtual void Close();
  // Creates (replacing) FileName() and leaves it open.
  virtual void CreateFile();
  // Deletes FileName(); the file must not be open anywhere in the process.
  virtual void DeleteFile();
  // Renames FileName() to new_name (the file must not be open) and takes
  // the new name.
  virtual void RenameFile(const std::string& new_name);
  // Copies this (open) file, from offset 0, into a newly created file.
  virtual void CopyToFile(const std::string& name, const TCopyOptions& options = {});
  // Replaces the contents of this (open) file with those of the named file,
  // which may be a compressed copy.
  virtual void CopyFromFile(const std::string& name, const TCopyOptions& options = {});
  // Copies this file, from offset 0, into `file` at its current position.
  virtual void CopyToOpenFile(TEngineFile& file, const TCopyOptions& options = {});
  // Replaces the contents of this file with a copy of `size` uncompressed
  // bytes read from `file` at its current position (plain or compressed).
  virtual void CopyFromOpenFile(TEngineFile& file, int64_t size, const TCopyOptions& options = {});
  // Reads past one copy of `size` uncompressed bytes embedded in `file` at
  // its current position.
  virtual void SkipCopy(TEngineFile& file, int64_t size);
  // Reads at the current position; returns the bytes read.
  virtual int64_t ReadBuffer(void* buffer, int64_t count, bool allow_short = false);
  virtual void WriteBuffer(const void* buffer, int64_t count);
  // Flushes the file to the storage device.
  virtual void FlushFile();

  // ---- non-virtual ----
  // Byte-range lock (lock = true) or unlock of the shared file object.
  // Returns false when the range is locked by someone else (or, unlocking,
  // was not locked); never raises, the locking layer retries.
  bool LockUnlockRange(int64_t offset, int64_t length, bool lock);
  bool LockRange(int64_t offset, int64_t length) { return LockUnlockRange(offset, length, true); }
  bool UnlockRange(int64_t offset, int64_t length) {
    return LockUnlockRange(offset, length, false);
  }
  // Returns the new position.
  int64_t Seek(platform::TSeekOrigin origin, int64_t offset);
  int64_t GetFileSize();
  // True if the name is registered or (physical) exists on disk.
  bool FileExists() const;
  void EnterFileLock();
  void LeaveFileLock();

  // ---- properties ----
  const std::string& FileName() const { return file_name_; }
  // Cut to 255 characters. Only while closed.
  void SetFileName(const std::string& name);
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool in_memory) { in_memory_ = in_memory; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool ReadOnlyByAttribute() const { return read_only_by_attribute_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool temporary) { temporary_ = temporary; }
  bool Hidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  bool IsOpen() const { return open_; }
  int32_t Handle() const { return handle_; }
  TBaseFile* BaseFile() const { return file_; }
  TFileRegistry& Registry() const { return *registry_; }

 protected:
  // Raises `code` naming this file.
  [[noreturn]] void RaiseFileError(uint16_t code) const;
  // Raises -result when result < 0.
  void CheckResult(int64_t result) const;

 private:
  TFileRegistry* registry_;
  bool in_memory_ = false;
  TBaseFile* file_ = nullptr;
  std::string file_name_;
  int32_t handle_ = 0;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool read_only_by_attribute_ = false;
  bool open_ = false;
  bool temporary_ = false;
  bool hidden_ = false;
};

// Holds a file's lock for a scope. It locks the shared file object open at
// construction and releases that same object, even if the file is closed in
// between; nothing is locked for a closed file. Closing the last handle of
// a physical file inside the guard frees the object: don't.
class TFileLockGuard {
 public:
  explicit TFileLockGuard(TEngineFile& file);
  ~TFileLockGuard();
  TFileLockGuard(const TFileLockGuard&) = delete;
  TFileLockGuard& operator=(const TFileLockGuard&) = delete;

 private:
  TBaseFile* file_;
};

}  // namespace varnex
