/*
 * Names table format versions. For a closed table, RecoverTable settles a pending file swap before
 * the version byte is read, and the data engine turns the byte into its name.
 */
#include "components/table_version.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/table_version_read.h"

namespace varnex {

std::string ClosedTableVersion(TDataDirectory& directory, const std::string& table_name) {
  directory.RecoverTable(table_name);
  return TableVersionName(ReadTableVersionByte(directory, table_name));
}

std::string TableVersionName(uint8_t version) { return TDataEngine::VersionName(version); }

}  // namespace varnex
