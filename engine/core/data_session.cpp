// Session settings and the session's open directories.
#include "engine/core/data_session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/name_compare.h"
#include "engine/platform/file_system.h"

namespace varnex {
namespace {

// Makes the path absolute against the current directory, or keeps it as given when that fails,
// then collapses "." and ".." as text without touching the disk; for example "data/./x/../y" from
// "/srv" becomes "/srv/data/y".
std::string FullPathOf(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  if (ec) full = p;
  return full.lexically_normal().string();
}

std::string WithTrailingDelimiter(std::string path) {
  // Adds '/' only when it is missing, so "/srv/data" and "/srv/data/" end up as the same key; an
  // empty string becomes "/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Paths equal as text without regard to case name the same directory when
// they are equal outright or the file system says they are one directory.
bool SameDirectory(const std::string& a, const std::string& b) {
  // Paths that differ in more than case are never one directory, so the disk is consulted only for
  // case-only differences; an error from equivalent, such as a missing path, counts as different.
  if (!SameNameText(a, b)) return false;
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

TDataSession::TDataSession(TDataEngine& engine)
    : engine_(&engine),
      passwords_(&engine.CryptoHooks()),
      private_dir_(platform::FileSystem().TempPath()) {}

TDataSession::~TDataSession() {
  // Directories go first: their tables write their headers back with the
  // passwords that opened them.
  while (!directories_.empty()) directories_.pop_back();
  // Passwords are cleared only after every directory is gone.
  passwords_.RemoveAllPasswords();
}

bool TDataSession::IsMemoryName(std::string_view name) {
  return SameNameText(name, kMemoryDirectoryName);
}

std::string TDataSession::DirectoryPath(std::string_view name, std::string_view path) {
  if (IsMemoryName(name)) {
    // The in-memory directory opened without a path keeps an empty path; with a path, that path is
    // normalized like any other.
    return path.empty() ? std::string() : WithTrailingDelimiter(FullPathOf(path));
  }
  // An empty path for a disk directory resolves to the current directory at call time.
  if (path.empty()) return WithTrailingDelimiter(FullPathOf(platform::FileSystem().CurrentDirectory()));
  return WithTrailingDelimiter(FullPathOf(path));
}

std::vector<std::unique_ptr<TDataDirectory>>::const_iterator TDataSession::FindEntry(
    std::string_view name, const std::string& full_path) const {
  const bool in_memory = IsMemoryName(name);
  return std::find_if(directories_.begin(), directories_.end(), [&](const auto& d) {
    // Both the in-memory flag and the path must match, so an in-memory entry and a disk entry with
    // equal paths stay separate.
    return d->InMemory() == in_memory && SameDirectory(d->Path(), full_path);
  });
}

TDataDirectory& TDataSession::OpenDirectory(std::string_view name, std::string_view path) {
  const std::string full_path = DirectoryPath(name, path);
  auto it = FindEntry(name, full_path);
  if (it != directories_.end()) {
    // A found entry only gains a reference; recovery and the lock file are not repeated.
    ++(*it)->ref_count_;
    return **it;
  }
  auto directory = std::make_unique<TDataDirectory>(*this, name, full_path);
  // If recovery or the lock file throws, the unique_ptr frees the new directory and the list is
  // unchanged.
  directory->RecoverTables();
  directory->OpenLockFile();
  directory->ref_count_ = 1;
  directories_.push_back(std::move(directory));
  return *directories_.back();
}

void TDataSession::CloseDirectory(TDataDirectory& directory) {
  auto it = std::find_if(directories_.begin(), directories_.end(),
                         [&](const auto& d) { return d.get() == &directory; });
  // A directory not in this list, or one whose count is already 0, is left untouched.
  if (it == directories_.end() || directory.ref_count_ <= 0) return;
  if (--directory.ref_count_ > 0) return;
  // The directory is removed from the list first and destroyed when doomed leaves scope.
  std::unique_ptr<TDataDirectory> doomed = std::move(*it);
  directories_.erase(it);
}

TDataDirectory* TDataSession::FindDirectory(std::string_view name, std::string_view path) const {
  // Uses the same path rules as OpenDirectory but never changes a reference count.
  auto it = FindEntry(name, DirectoryPath(name, path));
  return it == directories_.end() ? nullptr : it->get();
}

}  // namespace varnex
