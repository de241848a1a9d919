// What a salvage did: where the definitions of the new table came from and
// how many records and BLOBs it saved, skipped and lost (the salvage itself:
// table_salvage.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnex {

enum class TSalvageDefinitionSource { kHeader, kLike, kDefault };

struct TSalvageResult {
  std::string table_name;
  std::string out_path;  // data file of the new table
  TSalvageDefinitionSource fields_from = TSalvageDefinitionSource::kHeader;
  TSalvageDefinitionSource indexes_from = TSalvageDefinitionSource::kHeader;
  std::vector<std::string> indexes_left_out;
  int64_t saved = 0;
  int64_t skipped = 0;   // active records with a bad checksum
  int64_t deleted = 0;   // deleted records, not copied
  int64_t blobs_saved = 0;
  int64_t blobs_lost = 0;
  int64_t refused = 0;   // records the new table refused
  std::string loss_list; // where refused records were written, or empty
};

}  // namespace varnex
