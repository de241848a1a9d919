// Salvage through the component layer: the records of a damaged table are
// copied into a new table of the same name in another directory, with the
// passwords of the session. docs/salvage.md says where the field and index
// definitions come from and what happens to records that cannot be saved.
#pragma once

#include <string>

#include "varnex/salvage_result.h"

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
