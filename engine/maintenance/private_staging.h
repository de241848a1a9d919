// The private staging directory in which an optimize or upgrade writes its
// new table: "<base>/varnex-stage-<pid>-XXXXXX", made with mkdtemp (mode
// 0700, so no other user can see, plant or replace anything in it).
//
//  1. Every file created inside it is created exclusively (mode 0600, never
//     through a link; platform::RegisterPrivateDirectory).
//  2. While the directory is in use, its owner file ".owner" is held open
//     exclusively; a staging directory whose owner file nobody holds (or
//     that has none and is older than a minute) belongs to a dead process
//     and is stale.
//  3. When the object goes away the directory and every regular file in it
//     are removed; nothing is followed through a link.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/file_system.h"

namespace varnex {

inline constexpr const char* kStagingPrefix = "varnex-stage-";

class TStagingDirectory {
 public:
  // base: the directory to stage in (with or without a trailing '/').
  // Raises 11013 naming the table when it cannot be made.
  TStagingDirectory(const std::string& base, const std::string& table_name);
  ~TStagingDirectory();
  TStagingDirectory(const TStagingDirectory&) = delete;
  TStagingDirectory& operator=(const TStagingDirectory&) = delete;

  // Full path with a trailing '/'.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  platform::TOsHandle owner_ = platform::kInvalidHandle;
};

// Stale staging directories under `base` (full paths, no trailing '/').
std::vector<std::string> StaleStagingDirectories(const std::string& base);

// Removes a staging directory with the regular files in it; false when
// something stayed.
bool RemoveStagingDirectory(const std::string& path);

// Removes the stale staging directories under `base`; returns their paths.
std::vector<std::string> RemoveStaleStaging(const std::string& base);

}  // namespace varnex
