#include "components/table_version.h"

#include <algorithm>
#include <array>

#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/crypto/md5.h"
#include "engine/data/data_format.h"
#include "engine/file/base_file.h"
#include "engine/file/engine_file.h"
#include "engine/file/file_registry.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "engine/platform/scoped_handle.h"

namespace varnex {

namespace {

bool SignatureMatches(const uint8_t* stored) {
  const TMd5Digest& engine_digest = Engine().SignatureDigest();
  const TMd5Digest default_digest = Md5Digest(std::string_view(data::kDefaultSignature));
  return std::equal(engine_digest.begin(), engine_digest.end(), stored) ||
         std::equal(default_digest.begin(), default_digest.end(), stored);
}

// The header of a data file that lives in the engine's memory files.
int64_t ReadMemoryHeader(const std::string& data_file_path, const std::string& table_name,
                         std::array<uint8_t, data::kDataHeaderSize>& header) {
  TFileRegistry& registry = Engine().FileRegistry();
  if (!registry.Exists(data_file_path, true)) RaiseTableError(VARNEX_OSENOENT, table_name);
  TEngineFile file(registry);
  file.SetInMemory(true);
  file.SetReadOnly(true);
  file.SetFileName(data_file_path);
  file.Open();
  int64_t read = 0;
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

}  // namespace

uint8_t ReadTableVersionByte(const std::string& data_file_path, const std::string& table_name,
                             bool in_memory) {
  std::array<uint8_t, data::kDataHeaderSize> header{};
  int64_t read = 0;
  if (in_memory) {
    read = ReadMemoryHeader(data_file_path, table_name, header);
  } else {
    platform::TScopedHandle file(platform::FileSystem().OpenFile(
        data_file_path, platform::TAccess::kRead, platform::TShare::kShared));
    if (!file.Valid()) {
      RaiseTableError(EngineErrorFromOsError(platform::LastOsError()), table_name);
    }
    if (platform::FileSystem().Seek(file.Get(), 0, platform::TSeekOrigin::kBegin) == 0) {
      read = platform::FileSystem().Read(file.Get(), header.data(),
                                         static_cast<int64_t>(header.size()));
    } else {
      read = -1;
    }
    if (read < 0) RaiseTableError(VARNEX_READERR, table_name);
  }
  if (read < static_cast<int64_t>(header.size())) {
    RaiseTableError(VARNEX_BADSIGNATURE, table_name);
  }
  const uint8_t version = header[data::kHdrVersion];
  if (version == data::kCurrentVersion && !SignatureMatches(&header[data::kHdrSignature])) {
    RaiseTableError(VARNEX_BADSIGNATURE, table_name);
  }
  return version;
}

std::string TableVersionName(uint8_t version) { return TDataEngine::VersionName(version); }

}  // namespace varnex
