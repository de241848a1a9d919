/*
 * Reads and writes bytes at absolute offsets in one file, held open read-write with exclusive
 * sharing for the object's lifetime. Every read or write seeks first, so no call depends on the
 * file position left by another. Any short seek, read or write raises a table error naming the
 * table given to the constructor.
 */
#include "demo/file_patch.h"

#include <utility>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"

namespace varnex::demo {

TFilePatch::TFilePatch(std::string path, std::string table)
    : path_(std::move(path)), table_(std::move(table)) {
  handle_ = platform::FileSystem().OpenFile(path_, platform::TAccess::kReadWrite,
                                            platform::TShare::kExclusive);
  if (handle_ == platform::kInvalidHandle) RaiseTableError(VARNEX_READERR, table_);
}

TFilePatch::~TFilePatch() { platform::FileSystem().CloseFile(handle_); }

void TFilePatch::SeekTo(int64_t offset, uint16_t code) {
  // Seek returns the position reached; any position other than the requested offset raises the
  // caller's error code, read or write.
  if (platform::FileSystem().Seek(handle_, offset, platform::TSeekOrigin::kBegin) != offset) {
    RaiseTableError(code, table_);
  }
}

std::vector<uint8_t> TFilePatch::ReadBytes(int64_t offset, size_t count) {
  SeekTo(offset, VARNEX_READERR);
  std::vector<uint8_t> bytes(count);
  const int64_t wanted = static_cast<int64_t>(count);
  // A short read raises an error instead of returning a partly filled buffer.
  if (platform::FileSystem().Read(handle_, bytes.data(), wanted) != wanted) {
    RaiseTableError(VARNEX_READERR, table_);
  }
  return bytes;
}

void TFilePatch::WriteBytes(int64_t offset, const std::vector<uint8_t>& bytes) {
  SeekTo(offset, VARNEX_WRITEERR);
  const int64_t wanted = static_cast<int64_t>(bytes.size());
  if (platform::FileSystem().Write(handle_, bytes.data(), wanted) != wanted) {
    RaiseTableError(VARNEX_WRITEERR, table_);
  }
}

// Integers go through the coding helpers' decode and encode functions, so their byte order is the
// one those helpers define.
int32_t TFilePatch::ReadInt32(int64_t offset) { return DecodeInt32(ReadBytes(offset, 4).data()); }

void TFilePatch::WriteInt32(int64_t offset, int32_t value) {
  std::vector<uint8_t> bytes(4);
  EncodeInt32(bytes.data(), value);
  WriteBytes(offset, bytes);
}

uint16_t TFilePatch::ReadUInt16(int64_t offset) {
  return DecodeFixed16(ReadBytes(offset, 2).data());
}

uint8_t TFilePatch::ReadByte(int64_t offset) { return ReadBytes(offset, 1).front(); }

}  // namespace varnex::demo
