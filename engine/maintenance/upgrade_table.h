// The upgrade of one table of an older format version, run on a
// maintenance cursor (upgrade_table.cpp describes the steps).
#pragma once

#include "engine/base/maintenance_sink.h"

namespace varnex {

class TDataCursor;

struct TUpgradeOptions {
  // Progress of every phase (announced with 0, ended with 100) and the log.
  TMaintenanceSink sink;
};

void RunUpgrade(TDataCursor& cursor, const TUpgradeOptions& options);

}  // namespace varnex
