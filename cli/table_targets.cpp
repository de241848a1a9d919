#include "table_targets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "varnex/table_path.h"

namespace varnex::cli {

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The one table a path that is not a directory names, as the engine opens it.
TTableTarget SingleTarget(const std::filesystem::path& absolute,
                          const std::string& data_extension) {
  return {absolute.string(), TableNameOfPath(absolute.string(), data_extension)};
}

// One of its files: DIR/NAME + extension.
std::filesystem::path FileOf(const TTableTarget& target, const std::string& extension) {
  return std::filesystem::path(TableDirectoryOf(target.path)) / (target.name + extension);
}

constexpr const char* kIntentExtension = ".swap";

}  // namespace

bool NamesDirectoryOrTable(const std::string& path, const std::string& data_extension) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec) return false;
  if (fs::is_directory(absolute, ec)) return true;
  const TTableTarget target = SingleTarget(absolute, data_extension);
  if (fs::is_regular_file(FileOf(target, data_extension), ec) ||
      fs::is_regular_file(FileOf(target, kIntentExtension), ec)) {
    return true;
  }
  // A missing table of an existing directory is for the engine to report;
  // anything else that exists (a device, a file of another kind) is not a
  // table, and neither is a name in a directory that does not exist.
  return !fs::exists(fs::symlink_status(absolute, ec)) &&
         fs::is_directory(absolute.parent_path(), ec);
}

std::vector<TTableTarget> ExpandPath(const std::string& path, const std::string& data_extension) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  std::vector<TTableTarget> targets;
  if (fs::is_directory(absolute, ec)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(absolute, ec)) {
      std::error_code entry_ec;
      if (!entry.is_regular_file(entry_ec)) continue;
      const std::string file_name = entry.path().filename().string();
      const std::string& ext = EndsWith(file_name, data_extension) ? data_extension
                               : EndsWith(file_name, kIntentExtension) ? std::string(kIntentExtension)
                                                                       : std::string();
      if (ext.empty() || file_name.size() == ext.size()) continue;
      const std::string name = file_name.substr(0, file_name.size() - ext.size());
      const bool listed = std::any_of(targets.begin(), targets.end(),
                                      [&](const TTableTarget& t) { return t.name == name; });
      if (!listed) targets.push_back({(absolute / (name + data_extension)).string(), name});
    }
    std::sort(targets.begin(), targets.end(),
              [](const TTableTarget& a, const TTableTarget& b) { return a.name < b.name; });
    return targets;
  }
  targets.push_back(SingleTarget(absolute, data_extension));
  return targets;
}

}  // namespace varnex::cli
