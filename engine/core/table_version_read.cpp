// Reading a table's version byte from its data file header.
#include "engine/core/table_version_read.h"

#include <array>
#include <span>

#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/crypto/file_signature.h"
#include "engine/data/data_format.h"
#include "engine/file/base_file.h"
#include "engine/file/engine_file.h"
#include "engine/file/file_registry.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "engine/platform/scoped_handle.h"

namespace varnex {

namespace {

using THeader = std::array<uint8_t, data::kDataHeaderSize>;

// The header of a data file that lives in the engine's memory files.
int64_t ReadMemoryHeader(TFileRegistry& registry, const std::string& path,
                         const std::string& table_name, THeader& header) {
  // A missing memory file raises the same does-not-exist error as a missing disk file, before any
  // file object is built.
  if (!registry.Exists(path, true)) RaiseTableError(VARNEX_OSENOENT, table_name);
  TEngineFile file(registry);
  file.SetInMemory(true);
  file.SetReadOnly(true);
  file.SetFileName(path);
  file.Open();
  int64_t read = 0;
  // The catch closes the file and rethrows, so a failed lock, seek or read never leaves the memory
  // file open; the normal path closes it after the guard is gone.
  try {
    TFileLockGuard guard(file);
    file.Seek(platform::TSeekOrigin::kBegin, 0);
    read = file.ReadBuffer(header.data(), static_cast<int64_t>(header.size()), true);
  } catch (...) {
    file.Close();
    throw;
  }
  file.Close();
  return read;
}

int64_t ReadDiskHeader(const std::string& path, const std::string& table_name, THeader& header) {
  platform::TFileSystem& fs = platform::FileSystem();
  // The handle is held by a TScopedHandle, so header rule 1 (closed again on every path) holds
  // here too, raises included.
  platform::TScopedHandle file(
      fs.OpenFile(path, platform::TAccess::kRead, platform::TShare::kShared));
  if (!file.Valid()) {
    RaiseTableError(EngineErrorFromOsError(platform::LastOsError()), table_name);
  }
  // read starts at -1, so a failed seek is reported as a read error, the same as a negative result
  // from Read.
  int64_t read = -1;
  if (fs.Seek(file.Get(), 0, platform::TSeekOrigin::kBegin) == 0) {
    read = fs.Read(file.Get(), header.data(), static_cast<int64_t>(header.size()));
  }
  // A short but non-negative read is not an error here. The caller compares the count with the
  // header size and reports it as a bad signature instead.
  if (read < 0) RaiseTableError(VARNEX_READERR, table_name);
  return read;
}

}  // namespace

uint8_t ReadTableVersionByte(const TDataDirectory& directory, const std::string& table_name) {
  TDataEngine& engine = directory.Session().DataEngine();
  const std::string path = directory.TableFileName(table_name, TTableFileKind::kData);
  THeader header{};
  const int64_t read = directory.InMemory()
                           ? ReadMemoryHeader(engine.FileRegistry(), path, table_name, header)
                           : ReadDiskHeader(path, table_name, header);
  // A file with fewer bytes than the header, whether truncated or empty, cannot hold a version and
  // signature, so it is not a valid table.
  if (read < static_cast<int64_t>(header.size())) {
    RaiseTableError(VARNEX_BADSIGNATURE, table_name);
  }
  const uint8_t version = header[data::kHdrVersion];
  const auto signature = std::span<const uint8_t, kFileSignatureSize>(
      header.data() + data::kHdrSignature, kFileSignatureSize);
  // Only a current-version header has its signature checked. Any other version byte is returned
  // without that check and is left to the caller's own version test.
  if (version == data::kCurrentVersion &&
      !IsAcceptedSignature(signature, engine.EngineSignature())) {
    RaiseTableError(VARNEX_BADSIGNATURE, table_name);
  }
  return version;
}

}  // namespace varnex
