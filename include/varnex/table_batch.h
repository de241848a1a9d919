// The per-table step of a maintenance batch, shared by the front ends: the
// table must be in the required format version, then the operation runs.
//
//  1. A table whose version (TVARNEXTable::TableVersion) is not
//     kRequiredTableVersion is neither verified, repaired nor optimized; the
//     step ends with kWrongVersion and the front end shows
//     kWrongTableVersionText.
//  2. The front end names the table, hooks its events and reports the
//     outcome; exceptions of the operation pass through.
#pragma once

#include <string>

namespace varnex {

class TVARNEXTable;

inline constexpr const char* kRequiredTableVersion = "4.00";
inline constexpr const char* kWrongTableVersionText = "Table must be in Version 4.00 Format";

bool IsRequiredTableVersion(const std::string& version);

enum class TTableOperation { kVerify, kRepair, kOptimize };

struct TTableStep {
  TTableOperation operation = TTableOperation::kVerify;
  // Repair: copy the files to their backup names first; rebuild every index.
  bool keep_backup = true;
  bool force_index_rebuild = false;
  // Optimize: the index to order by ("" = primary); delete the original.
  std::string index_name;
  bool delete_original = false;
};

enum class TTableStepOutcome {
  kWrongVersion,  // not run (rule 1)
  kIntact,        // verify or repair found nothing
  kDamaged,       // verify found problems, repair mended them
  kOptimized,
};

struct TTableStepResult {
  std::string version;  // the table's version as read
  TTableStepOutcome outcome = TTableStepOutcome::kWrongVersion;
};

TTableStepResult RunTableStep(TVARNEXTable& table, const TTableStep& step);

}  // namespace varnex
