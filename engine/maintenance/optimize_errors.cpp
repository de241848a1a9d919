/*
 * Recognizes engine errors that name a table, either directly or through one of its files. It
 * raises such an error again with the same code and every other context field, but naming the
 * given table.
 */
#include "engine/maintenance/optimize_errors.h"

#include <filesystem>

namespace varnex {

bool NamesTable(const EVARNEXEngineError& error, const std::string& table) {
  const std::string& named = error.ErrorTableName();
  // An empty name on either side never matches, so an error that names no table is not taken for
  // this one.
  if (named.empty() || table.empty()) return false;
  // `stem` drops the directory and the last extension, so "/tmp/x/123.dat" matches table "123".
  return named == table || std::filesystem::path(named).stem().string() == table;
}

void RaiseNamingTable(const EVARNEXEngineError& error, const std::string& table) {
  RaiseEngineError(error.ErrorCode(), TErrorContext{.table = table,
                                                    .field = error.ErrorFieldName(),
                                                    .index = error.ErrorIndexName(),
                                                    .database = error.ErrorDatabaseName(),
                                                    .user = error.ErrorUserName(),
                                                    .remote = error.ErrorRemoteName(),
                                                    .message = error.ErrorMessage(),
                                                    .procedure = error.ErrorProcedureName(),
                                                    .event = error.ErrorEventName(),
                                                    .line = error.ErrorLine(),
                                                    .column = error.ErrorColumn()});
}

}  // namespace varnex
