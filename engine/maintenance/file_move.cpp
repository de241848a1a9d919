// Moving and flushing whole files; see file_move.h for the rules kept.
#include "engine/maintenance/file_move.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "engine/platform/scoped_handle.h"

namespace varnex {

namespace {

using platform::FileSystem;
using platform::kInvalidHandle;
using platform::TOsHandle;

// Bytes copied per read/write round when a move has to copy.
constexpr int64_t kMoveCopyChunk = int64_t{1} << 20;

using platform::TSavedOsError;
using platform::TScopedHandle;

bool CopyBytes(TOsHandle source, TOsHandle target) {
  auto& fs = FileSystem();
  std::vector<uint8_t> chunk(static_cast<size_t>(kMoveCopyChunk));
  if (fs.Seek(source, 0, platform::TSeekOrigin::kBegin) < 0) return false;
  for (;;) {
    const int64_t got = fs.Read(source, chunk.data(), kMoveCopyChunk);
    if (got < 0) return false;
    if (got == 0) return true;
    const int64_t put = fs.Write(target, chunk.data(), got);
    if (put != got) {
      if (put >= 0) platform::SetLastOsError(platform::kOsErrorUnknown, 0);
      return false;
    }
  }
}

// Copies `from` to the new file `to`, flushed and closed. On failure the
// partial copy is removed.
bool CopyFlushed(const std::string& from, const std::string& to) {
  auto& fs = FileSystem();
  TScopedHandle source(fs.OpenFile(from, platform::TAccess::kRead, platform::TShare::kExclusive));
  if (!source.Valid()) return false;
  TScopedHandle target(fs.CreateNewFile(to, platform::TShare::kExclusive));
  if (!target.Valid()) return false;
  const bool copied = CopyBytes(source.Get(), target.Get()) && fs.FlushFile(target.Get());
  const bool closed = target.Close() && copied;
  if (!closed) {
    TSavedOsError keep;
    fs.DeleteFile(to);
  }
  return closed;
}

}  // namespace

bool MoveFileAcross(const std::string& from, const std::string& to) {
  auto& fs = FileSystem();
  if (fs.RenameFile(from, to)) return true;
  if (platform::LastOsError() != platform::kOsErrorNotSameDevice) return false;
  if (!fs.GetAttributes(from).exists) return false;
  if (fs.GetAttributes(to).exists) {
    platform::SetLastOsError(platform::kOsErrorAlreadyExists, EEXIST);
    return false;
  }
  if (!CopyFlushed(from, to)) return false;
  if (fs.DeleteFile(from)) return true;
  // The source stays where it was; take the copy back so nothing is doubled.
  TSavedOsError keep;
  fs.DeleteFile(to);
  return false;
}

bool FlushFileToDisk(const std::string& path) {
  auto& fs = FileSystem();
  TScopedHandle file(fs.OpenFile(path, platform::TAccess::kRead, platform::TShare::kShared));
  if (!file.Valid()) return false;
  const bool flushed = fs.FlushFile(file.Get());
  return file.Close() && flushed;
}

}  // namespace varnex
