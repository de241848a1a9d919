// The private staging directory of a table rewrite; see private_staging.h.
#include "engine/maintenance/private_staging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/platform/os_errors.h"

namespace varnex {

namespace {

using platform::FileSystem;

// The constructor holds this file open exclusively for the object's lifetime; IsStale treats a
// directory whose owner file can be opened as abandoned.
constexpr const char* kOwnerFile = ".owner";
// A staging directory without its owner file is being set up for at most
// this long.
constexpr int64_t kSetupSeconds = 60;

// An empty path becomes "./"; "a" becomes "a/"; "a/" is returned unchanged.
std::string WithSlash(std::string path) {
  if (path.empty()) path = "./";
  if (path.back() != '/') path.push_back('/');
  return path;
}

bool IsStale(const std::string& dir) {
  struct stat st {};
  // lstat does not follow a link, so only a real directory owned by the effective user can ever be
  // reported stale.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  const std::string owner = dir + "/" + kOwnerFile;
  if (!FileSystem().GetAttributes(owner).exists) {
    // With no owner file, the directory counts as stale only once its modification time is more
    // than 60 seconds old.
    return std::time(nullptr) - st.st_mtime > kSetupSeconds;
  }
  // The exclusive open succeeds only when no other process holds the owner file; the handle is
  // closed again at once.
  const platform::TOsHandle h =
      FileSystem().OpenFile(owner, platform::TAccess::kRead, platform::TShare::kExclusive);
  if (h == platform::kInvalidHandle) return false;  // held by a running process
  FileSystem().CloseFile(h);
  return true;
}

}  // namespace

TStagingDirectory::TStagingDirectory(const std::string& base, const std::string& table_name) {
  const std::string prefix = WithSlash(base) + kStagingPrefix + std::to_string(::getpid()) + "-";
  std::string made = FileSystem().CreatePrivateDirectory(prefix);
  if (made.empty()) RaiseTableError(VARNEX_OSEACCES, table_name);
  path_ = WithSlash(std::move(made));
  // The directory is registered before the owner file is created, so that file is made under the
  // directory's private-file rules.
  platform::RegisterPrivateDirectory(path_);
  owner_ = FileSystem().CreateNewFile(path_ + kOwnerFile, platform::TShare::kExclusive);
  // A constructor that throws runs no destructor, so the registration and the directory are undone
  // here before raising.
  if (owner_ == platform::kInvalidHandle) {
    platform::UnregisterPrivateDirectory(path_);
    RemoveStagingDirectory(path_);
    RaiseTableError(VARNEX_OSEACCES, table_name);
  }
}

TStagingDirectory::~TStagingDirectory() {
  FileSystem().CloseFile(owner_);
  platform::UnregisterPrivateDirectory(path_);
  RemoveStagingDirectory(path_);
}

std::vector<std::string> StaleStagingDirectories(const std::string& base) {
  std::vector<std::string> stale;
  std::error_code ec;
  std::filesystem::directory_iterator it(WithSlash(base), ec);
  // An unreadable base yields an empty list.
  if (ec) return stale;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests whether the name starts with the staging prefix.
    if (name.rfind(kStagingPrefix, 0) != 0) continue;
    const std::string dir = entry.path().string();
    if (IsStale(dir)) stale.push_back(dir);
  }
  return stale;
}

bool RemoveStagingDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (!ec) {
    for (const auto& entry : it) {
      std::error_code entry_ec;
      // Regular files and links are unlinked, never followed.
      if (entry.is_directory(entry_ec) && !entry.is_symlink(entry_ec)) continue;
      FileSystem().DeleteFile(entry.path().string());
    }
  }
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return FileSystem().RemoveDirectory(dir);
}

std::vector<std::string> RemoveStaleStaging(const std::string& base) {
  std::vector<std::string> removed;
  // Only directories that were fully removed are returned.
  for (const std::string& dir : StaleStagingDirectories(base)) {
    if (RemoveStagingDirectory(dir)) removed.push_back(dir);
  }
  return removed;
}

}  // namespace varnex
