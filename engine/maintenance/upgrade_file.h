// TUpgradeFile: one file the upgrade reads or writes directly through the
// platform file system (old table files are not opened as table files).
//
//  1. The handle is closed exactly once: by Close, or by the destructor on
//     every other path (never throwing).
//  2. Every failed call raises the engine error of the operating-system
//     error, naming the table.
//  3. ReadAt reads exactly the bytes asked for or raises 9217.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/platform/file_system.h"

namespace varnex::upgrade {

class TUpgradeFile {
 public:
  explicit TUpgradeFile(std::string table_name) : table_name_(std::move(table_name)) {}
  ~TUpgradeFile();
  TUpgradeFile(const TUpgradeFile&) = delete;
  TUpgradeFile& operator=(const TUpgradeFile&) = delete;

  void OpenForReading(const std::string& path);
  void Create(const std::string& path);
  int64_t Size();
  void ReadAt(int64_t offset, std::span<uint8_t> bytes);
  void Append(std::span<const uint8_t> bytes);
  // Flushes to the storage device and closes.
  void FlushAndClose();
  void Close();

 private:
  [[noreturn]] void RaiseOsError() const;

  std::string table_name_;
  platform::TOsHandle handle_ = platform::kInvalidHandle;
};

}  // namespace varnex::upgrade
