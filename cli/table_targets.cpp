#include "table_targets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace varnex::cli {

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string WithoutExtension(const std::string& file_name, const std::string& data_extension) {
  if (!data_extension.empty() && EndsWith(file_name, data_extension) &&
      file_name.size() > data_extension.size()) {
    return file_name.substr(0, file_name.size() - data_extension.size());
  }
  return file_name;
}

constexpr const char* kIntentExtension = ".swap";

}  // namespace

bool NamesDirectoryOrTable(const std::string& path, const std::string& data_extension) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec) return false;
  if (fs::is_directory(absolute, ec)) return true;
  const std::string text = absolute.string();
  const std::string base = WithoutExtension(text, data_extension);
  if (fs::is_regular_file(base + data_extension, ec) ||
      fs::is_regular_file(base + kIntentExtension, ec)) {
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
  const std::string file_name = absolute.filename().string();
  targets.push_back({absolute.string(), WithoutExtension(file_name, data_extension)});
  return targets;
}

}  // namespace varnex::cli
