// The optimize of one table, run on a maintenance cursor
// (optimize_table.cpp describes the steps).
#pragma once

#include <string>

#include "engine/base/maintenance_sink.h"

namespace varnex {

class TDataCursor;

struct TOptimizeOptions {
  // The index whose order the new files take ("" = the primary index).
  std::string index_name;
  // Delete the original files instead of keeping them as backups.
  bool delete_original = false;
  // The percentage of records copied, in steps; 100 once the new files are
  // in place (the step text is empty).
  TMaintenanceSink sink;
};

void RunOptimize(TDataCursor& cursor, const TOptimizeOptions& options);

}  // namespace varnex
