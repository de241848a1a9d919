// TFilePatch: reads and overwrites chosen bytes of a closed table file, for
// the deliberate damage of the demo database.
//
//  1. The file is opened exclusively for reading and writing through
//     platform::FileSystem() and closed when the object goes, on every path.
//  2. Integers are read and written little-endian through
//     engine/base/coding.h.
//  3. A failed open raises 9217 (read) naming the table; a short read or
//     write raises 9217 / 9218. Nothing is cached: every call reaches the
//     file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"

namespace varnex::demo {

class TFilePatch {
 public:
  // `table` names the table in errors.
  TFilePatch(std::string path, std::string table);
  ~TFilePatch();
  TFilePatch(const TFilePatch&) = delete;
  TFilePatch& operator=(const TFilePatch&) = delete;

  std::vector<uint8_t> ReadBytes(int64_t offset, size_t count);
  void WriteBytes(int64_t offset, const std::vector<uint8_t>& bytes);
  int32_t ReadInt32(int64_t offset);
  void WriteInt32(int64_t offset, int32_t value);
  uint16_t ReadUInt16(int64_t offset);
  uint8_t ReadByte(int64_t offset);

 private:
  void SeekTo(int64_t offset, uint16_t code);

  std::string path_;
  std::string table_;
  platform::TOsHandle handle_ = platform::kInvalidHandle;
};

}  // namespace varnex::demo
