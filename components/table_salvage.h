// Salvage through the component layer: the records of a damaged table are
// copied into a new table of the same name in another directory (see
// engine/maintenance/salvage.h), with the passwords of the session.
#pragma once

#include <string>

#include "engine/maintenance/salvage.h"

namespace varnex {

class TVARNEXSession;

struct TSalvageRequest {
  std::string source;   // data file of the damaged table
  std::string out_dir;  // existing directory for the new table
  std::string like;     // data file of a sound table of the same shape, or empty
};

// Activates the session when needed; engine failures pass through as
// EVARNEXEngineError.
TSalvageResult SalvageTable(TVARNEXSession& session, const TSalvageRequest& request);

}  // namespace varnex
