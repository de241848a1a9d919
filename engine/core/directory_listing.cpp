// Directory listing through std::filesystem.
#include "engine/core/directory_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/name_compare.h"

namespace varnex {

std::vector<std::string> ListTableNames(const std::string& directory,
                                        const std::string& data_extension) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  // An unreadable directory gives an empty list instead of an exception.
  if (ec) return names;
  for (const auto& entry : it) {
    std::error_code entry_ec;
    // Entries whose type cannot be read are skipped.
    if (!entry.is_regular_file(entry_ec) || entry_ec) continue;
    const std::string file = entry.path().filename().string();
    // The length check leaves a non-empty name; with extension ".x", a file named ".x" is skipped
    // and "orders.x" gives "orders".
    if (file.size() <= data_extension.size() || !EndsWithName(file, data_extension)) continue;
    names.push_back(file.substr(0, file.size() - data_extension.size()));
  }
  // Names are sorted by byte value, so case matters in the order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace varnex
