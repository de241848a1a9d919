// Finding and cleaning the leftovers of table rewrites; see leftovers.h.
#include "engine/maintenance/leftovers.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/file/swap_intent.h"
#include "engine/maintenance/private_staging.h"

namespace varnex {

namespace {

// Strips `suffix` from `name` in place. On false, `name` is left unchanged. A name that equals the
// suffix is refused, so a file called only by the suffix gives no table with an empty name.
bool CutSuffix(std::string& name, const std::string& suffix) {
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  name.resize(name.size() - suffix.size());
  return true;
}

}  // namespace

std::vector<std::string> TablesWithLeftovers(const std::string& directory,
                                             const TTableExtensions& extensions) {
  std::vector<std::string> tables;
  std::error_code ec;
  // If the directory cannot be read, the result is an empty list rather than an error.
  std::filesystem::directory_iterator it(directory, ec);
  if (ec) return tables;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    bool found = CutSuffix(name, kSwapIntentExtension);
    // After the staged suffix is cut, one of the table's three extensions must come next. If none
    // matches, the half-cut name is dropped because `found` stays false.
    if (!found && CutSuffix(name, kStagedSuffix)) {
      found = CutSuffix(name, extensions.data) || CutSuffix(name, extensions.index) ||
              CutSuffix(name, extensions.blob);
    }
    // The linear search keeps each table once even when it has several leftovers. The sort gives a
    // fixed order.
    if (found && std::find(tables.begin(), tables.end(), name) == tables.end()) {
      tables.push_back(name);
    }
  }
  std::sort(tables.begin(), tables.end());
  return tables;
}

std::vector<std::string> CleanLeftovers(const std::string& directory,
                                        const std::vector<std::string>& private_dirs,
                                        const TTableExtensions& extensions) {
  std::vector<std::string> lines;
  for (const std::string& table : TablesWithLeftovers(directory, extensions)) {
    // Every table's swap is settled before any stale staging directory is removed. The lines are
    // collected in that same order.
    for (std::string& line :
         RecoverSwap(directory, table, {extensions.data, extensions.index, extensions.blob})) {
      lines.push_back(std::move(line));
    }
  }
  for (const std::string& base : private_dirs) {
    for (const std::string& dir : RemoveStaleStaging(base)) {
      lines.push_back("Stale staging directory " + dir + " removed");
    }
  }
  return lines;
}

}  // namespace varnex
