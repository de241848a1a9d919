// The operating-system interface of the engine: files, byte-range locks,
// directories and process facts. Everything above this layer reaches the
// operating system only through a TFileSystem, so tests can wrap it (count
// calls, inject failures) the way the default Linux implementation is used.
//
// Invariants kept by every implementation:
//  1. A failing call returns false (or a negative count / kInvalidHandle) and
//     records this thread's last error (os_errors.h); a successful call leaves
//     the last error alone.
//  2. Read and Write act at the handle's file position, which only Seek,
//     Read and Write move (callers seek first, under the file object's lock).
//  3. An exclusive open keeps every other open of the same file out, in this
//     process and in others; shared opens coexist. The sharing lock is held
//     for the life of the handle and a conflict is a sharing violation (32).
//  4. A handle is closed exactly once; Close of kInvalidHandle is a no-op.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace varnex::platform {

using TOsHandle = int;
inline constexpr TOsHandle kInvalidHandle = -1;

enum class TAccess { kRead, kReadWrite };
enum class TShare { kExclusive, kShared };
enum class TSeekOrigin : int { kBegin = 0, kCurrent = 1, kEnd = 2 };

// File attributes the engine cares about. "Read-only" means the file carries
// no write permission bit or cannot be written by this process; "hidden" and
// "temporary" have no Linux attribute (temporary files are deleted by the
// file registry when their last handle closes).
struct TFileAttributes {
  bool exists = false;
  bool directory = false;
  bool read_only = false;
  uint64_t device = 0;  // the file system holding the file
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // Opens an existing file. Returns kInvalidHandle on failure.
  virtual TOsHandle OpenFile(const std::string& path, TAccess access, TShare share) = 0;
  // Creates a file, replacing any existing one, for reading and writing.
  virtual TOsHandle CreateFile(const std::string& path, TShare share) = 0;
  virtual bool CloseFile(TOsHandle handle) = 0;
  // Reads up to count bytes at the file position; returns the bytes read or -1.
  virtual int64_t Read(TOsHandle handle, void* buffer, int64_t count) = 0;
  // Writes count bytes at the file position; returns the bytes written or -1.
  virtual int64_t Write(TOsHandle handle, const void* buffer, int64_t count) = 0;
  // Moves the file position; returns the new position or -1.
  virtual int64_t Seek(TOsHandle handle, int64_t offset, TSeekOrigin origin) = 0;
  // Sets the end of the file at the current file position.
  virtual bool SetEndOfFile(TOsHandle handle) = 0;
  // Flushes the file's data to the storage device.
  virtual bool FlushFile(TOsHandle handle) = 0;
  // Size of an open file, or -1.
  virtual int64_t FileSize(TOsHandle handle) = 0;

  // Byte-range locks that belong to the open file (not to the process), so
  // two opens of one file in one process exclude each other. Non-blocking:
  // a conflict fails with the lock violation error (33). A write lock needs a
  // handle opened for writing. Offsets may lie beyond the end of the file.
  virtual bool LockRange(TOsHandle handle, int64_t offset, int64_t length, bool exclusive) = 0;
  virtual bool UnlockRange(TOsHandle handle, int64_t offset, int64_t length) = 0;

  virtual TFileAttributes GetAttributes(const std::string& path) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  // Renames within one file system; fails with "not same device" (17) across
  // file systems, like the Windows call without its copy flag.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
  virtual bool CreateDirectory(const std::string& path) = 0;
  // Creates an unnamed scratch file in `directory` for reading and writing,
  // mode 0600; it never appears under a name and vanishes when closed (or
  // when the process dies). Returns kInvalidHandle on failure.
  virtual TOsHandle CreateTemporaryFile(const std::string& directory) = 0;
  // Copies a whole file to `to` (replacing it) and flushes the copy to the
  // storage device; shares extents with the source where the file system
  // can (reflink), else copies in the kernel. The source is read without a
  // sharing lock, so a file held open exclusively can be copied.
  virtual bool CopyFile(const std::string& from, const std::string& to) = 0;
  // Swaps two existing files in one step where the file system allows.
  virtual bool ExchangeFiles(const std::string& a, const std::string& b) = 0;
  // Bytes an unprivileged user may still write in the file system holding
  // `path`, or -1.
  virtual int64_t AvailableSpace(const std::string& path) = 0;

  // Creates a new file that must not exist yet, never following a symbolic
  // link, readable and writable by its owner only (mode 0600).
  virtual TOsHandle CreateNewFile(const std::string& path, TShare share) = 0;
  // Makes the entries of a directory (creations, renames, removals) durable.
  virtual bool SyncDirectory(const std::string& path) = 0;
  // Gives `path` the permission bits of `model` and, when this process may
  // (it runs as root), its owner and group. Symbolic links are not followed.
  virtual bool CopyOwnerAndMode(const std::string& model, const std::string& path) = 0;
  // Creates a new directory readable by its owner only (mode 0700), named
  // `prefix` followed by six unique characters; returns its path or "".
  virtual std::string CreatePrivateDirectory(const std::string& prefix) = 0;
  virtual bool RemoveDirectory(const std::string& path) = 0;

  // The temporary-files directory with a trailing '/': $TMPDIR, else /tmp/.
  virtual std::string TempPath() = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  virtual uint32_t CurrentThreadId() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The process-wide file system the engine uses. Defaults to the Linux one;
// tests may install a wrapper and must restore the previous one (see
// TScopedFileSystem).
TFileSystem& FileSystem();

// Directories registered as private staging areas: CreateFile inside one
// creates exclusively, as CreateNewFile does, so nothing planted there is
// ever opened. Registration lasts until the matching unregister.
void RegisterPrivateDirectory(const std::string& path);
void UnregisterPrivateDirectory(const std::string& path);
bool InPrivateDirectory(const std::string& path);

TFileSystem& LinuxFileSystem();
void SetFileSystem(TFileSystem* fs);

// Installs a file system for the lifetime of the object.
class TScopedFileSystem {
 public:
  explicit TScopedFileSystem(TFileSystem& fs) : previous_(&FileSystem()) { SetFileSystem(&fs); }
  ~TScopedFileSystem() { SetFileSystem(previous_); }
  TScopedFileSystem(const TScopedFileSystem&) = delete;
  TScopedFileSystem& operator=(const TScopedFileSystem&) = delete;

 private:
  TFileSystem* previous_;
};

// A TFileSystem that forwards every call to another one. Test wrappers derive
// from it and override only what they observe or break.
class TForwardingFileSystem : public TFileSystem {
 public:
  explicit TForwardingFileSystem(TFileSystem& target) : target_(target) {}

  TOsHandle OpenFile(const std::string& p, TAccess a, TShare s) override {
    return target_.OpenFile(p, a, s);
  }
  TOsHandle CreateFile(const std::string& p, TShare s) override { return target_.CreateFile(p, s); }
  bool CloseFile(TOsHandle h) override { return target_.CloseFile(h); }
  int64_t Read(TOsHandle h, void* b, int64_t n) override { return target_.Read(h, b, n); }
  int64_t Write(TOsHandle h, const void* b, int64_t n) override { return target_.Write(h, b, n); }
  int64_t Seek(TOsHandle h, int64_t o, TSeekOrigin w) override { return target_.Seek(h, o, w); }
  bool SetEndOfFile(TOsHandle h) override { return target_.SetEndOfFile(h); }
  bool FlushFile(TOsHandle h) override { return target_.FlushFile(h); }
  int64_t FileSize(TOsHandle h) override { return target_.FileSize(h); }
  bool LockRange(TOsHandle h, int64_t o, int64_t n, bool x) override {
    return target_.LockRange(h, o, n, x);
  }
  bool UnlockRange(TOsHandle h, int64_t o, int64_t n) override {
    return target_.UnlockRange(h, o, n);
  }
  TFileAttributes GetAttributes(const std::string& p) override { return target_.GetAttributes(p); }
  bool DeleteFile(const std::string& p) override { return target_.DeleteFile(p); }
  bool RenameFile(const std::string& f, const std::string& t) override {
    return target_.RenameFile(f, t);
  }
  bool CreateDirectory(const std::string& p) override { return target_.CreateDirectory(p); }
  TOsHandle CreateTemporaryFile(const std::string& d) override {
    return target_.CreateTemporaryFile(d);
  }
  bool CopyFile(const std::string& f, const std::string& t) override {
    return target_.CopyFile(f, t);
  }
  bool ExchangeFiles(const std::string& a, const std::string& b) override {
    return target_.ExchangeFiles(a, b);
  }
  int64_t AvailableSpace(const std::string& p) override { return target_.AvailableSpace(p); }
  TOsHandle CreateNewFile(const std::string& p, TShare s) override {
    return target_.CreateNewFile(p, s);
  }
  bool SyncDirectory(const std::string& p) override { return target_.SyncDirectory(p); }
  bool CopyOwnerAndMode(const std::string& m, const std::string& p) override {
    return target_.CopyOwnerAndMode(m, p);
  }
  std::string CreatePrivateDirectory(const std::string& p) override {
    return target_.CreatePrivateDirectory(p);
  }
  bool RemoveDirectory(const std::string& p) override { return target_.RemoveDirectory(p); }
  std::string TempPath() override { return target_.TempPath(); }
  std::string CurrentDirectory() override { return target_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& p) override {
    return target_.SetCurrentDirectory(p);
  }
  uint32_t CurrentThreadId() override { return target_.CurrentThreadId(); }
  void Sleep(uint32_t ms) override { target_.Sleep(ms); }

 protected:
  TFileSystem& target_;
};

}  // namespace varnex::platform
