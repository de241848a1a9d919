// TBaseFile: one file per name per process, shared by every opener through
// numbered logical handles. TPhysicalFile (physical_file.h) is an
// operating-system file, TMemoryFile (memory_file.h) a file held in memory.
//
// Rules:
//  1. Results are >= 0 (a handle id, a byte count, a position or 0) or the
//     negated engine error code (-11010, -11013, ...); nothing here raises.
//  2. Handle ids are last id + 1 and never reused within one object.
//  3. Lock() is a nesting critical section taken by every operation; callers
//     hold it across seek-plus-read and seek-plus-write sequences.
//  4. The registry (file_registry.h) owns every TBaseFile and sets the
//     exclusive/read-only/temporary/hidden flags before OpenFile/CreateFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/critical_section.h"
#include "engine/platform/file_system.h"

namespace varnex {

class TBaseFile {
 public:
  struct THandle {
    int32_t id;
    int64_t position;
  };

  explicit TBaseFile(std::string file_name);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // ---- virtual slots, in their fixed order ----
  virtual int64_t GetSize() = 0;
  // Creates (replacing) the file; returns a new handle id.
  virtual int32_t CreateFile() = 0;
  // Opens the file (or adds a logical handle when already open).
  virtual int32_t OpenFile() = 0;
  virtual int32_t CloseFile(int32_t handle) = 0;
  virtual int32_t RenameFile(const std::string& new_name) = 0;
  virtual int32_t DeleteFile() = 0;
  virtual int64_t Read(int32_t handle, void* buffer, int64_t count) = 0;
  // Count 0 truncates at the current position.
  virtual int64_t Write(int32_t handle, const void* buffer, int64_t count) = 0;
  virtual int32_t Flush(int32_t handle) = 0;
  // Returns the new position.
  virtual int64_t Seek(int32_t handle, platform::TSeekOrigin origin, int64_t offset) = 0;
  virtual int32_t LockRange(int64_t offset, int64_t length) = 0;
  virtual int32_t UnlockRange(int64_t offset, int64_t length) = 0;

  platform::TCriticalSection& Lock() { return lock_; }

  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& name) { file_name_ = name; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool v) { exclusive_ = v; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool ReadOnlyByAttribute() const { return read_only_by_attribute_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool v) { temporary_ = v; }
  bool Hidden() const { return hidden_; }
  void SetHidden(bool v) { hidden_ = v; }
  int16_t OpenHandleCount() const { return static_cast<int16_t>(handles_.size()); }
  int32_t LastHandleId() const { return last_handle_id_; }
  bool HasHandle(int32_t handle) const;

 protected:
  // Adds a logical handle at position 0; returns its id.
  int32_t AddHandle();
  // Removes a handle; false if unknown.
  bool RemoveHandle(int32_t handle);
  THandle* FindHandle(int32_t handle);
  void RemoveAllHandles() { handles_.clear(); }

  bool read_only_by_attribute_ = false;
  int64_t size_ = 0;

 private:
  platform::TCriticalSection lock_;
  std::string file_name_;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool temporary_ = false;
  bool hidden_ = false;
  std::vector<THandle> handles_;
  int32_t last_handle_id_ = 0;
};

// Maps an operating-system error number (os_errors.h) to the engine error
// code (11010 ... 11047; the table is in docs/platform.md).
uint16_t EngineErrorFromOsError(int32_t os_error);
// -EngineErrorFromOsError(platform::LastOsError()).
int32_t NegatedLastOsError();

}  // namespace varnex
