/*
 * Implements the registry of shared file objects. Two lists, one for physical files and one for
 * memory files, each own their TBaseFile objects and keep them sorted by CompareNames, so
 * LowerBound can binary-search them. Every public call first takes the chosen list's critical
 * section; Open and Create also take the found file's own lock inside it. New objects are inserted
 * only after their OpenFile or CreateFile succeeds, and Close unregisters them according to their
 * temporary and memory state. Names missing from the list fall through to platform::FileSystem for
 * physical files and count as not found for memory files.
 */
#include "engine/file/file_registry.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "varnex/error_codes.h"
#include "engine/file/base_file.h"
#include "engine/file/memory_file.h"
#include "engine/file/physical_file.h"
#include "engine/platform/file_system.h"

namespace varnex {

namespace {
// Error codes are negated so that failures are negative, while successful results (0 or a handle
// id) stay non-negative.
constexpr int32_t kAccessDenied = -static_cast<int32_t>(VARNEX_OSEACCES);
constexpr int32_t kNotFound = -static_cast<int32_t>(VARNEX_OSENOENT);
constexpr int32_t kBadHandle = -static_cast<int32_t>(VARNEX_OSEBADF);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

TFileRegistry::TFileRegistry() = default;
TFileRegistry::~TFileRegistry() = default;

// Only space, tab, CR and LF are trimmed, and only at the two ends; inner blanks stay. An
// all-blank name trims to an empty string.
std::string TFileRegistry::TrimName(const std::string& name) {
  size_t b = 0;
  size_t e = name.size();
  while (b < e && IsBlank(name[b])) ++b;
  while (e > b && IsBlank(name[e - 1])) --e;
  return name.substr(b, e - b);
}

// Example: " Data.db" and "DATA.DB\n" compare equal after trimming and upper-casing. "ab" sorts
// before "abc" because, when one name is a prefix of the other, the shorter one comes first.
int TFileRegistry::CompareNames(const std::string& a, const std::string& b) {
  const std::string ta = TrimName(a);
  const std::string tb = TrimName(b);
  const size_t n = std::min(ta.size(), tb.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(ta[i]));
    const int cb = std::toupper(static_cast<unsigned char>(tb[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (ta.size() == tb.size()) return 0;
  return ta.size() < tb.size() ? -1 : 1;
}

// Returns the first index whose name is not less than name. Example with files A, C, E and name
// "d": mid 1 (C < d) sets lo to 2, then mid 2 (E is not less) sets hi to 2, so the result is 2.
size_t TFileRegistry::LowerBound(const TList& list, const std::string& name) {
  size_t lo = 0;
  size_t hi = list.files.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (CompareNames(list.files[mid]->FileName(), name) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

TBaseFile* TFileRegistry::FindIn(const TList& list, const std::string& name) {
  const size_t i = LowerBound(list, name);
  if (i < list.files.size() && CompareNames(list.files[i]->FileName(), name) == 0) {
    return list.files[i].get();
  }
  return nullptr;
}

// Inserting at the lower bound keeps the list sorted. Callers insert only after FindIn found no
// entry under that name, so the list holds no duplicates.
void TFileRegistry::Insert(TList& list, std::unique_ptr<TBaseFile> file) {
  const size_t i = LowerBound(list, file->FileName());
  list.files.insert(list.files.begin() + static_cast<std::ptrdiff_t>(i), std::move(file));
}

// Matching is by pointer, not by name. Rename depends on this: the object is renamed first, so a
// name search would no longer find it. Removing it restores a sorted list before Insert searches
// by the new name.
std::unique_ptr<TBaseFile> TFileRegistry::Remove(TList& list, const TBaseFile* file) {
  const auto it = std::find_if(list.files.begin(), list.files.end(),
                               [file](const auto& f) { return f.get() == file; });
  if (it == list.files.end()) return nullptr;
  // The caller receives ownership; Close and Delete discard the result, which destroys the file
  // object.
  std::unique_ptr<TBaseFile> out = std::move(*it);
  list.files.erase(it);
  return out;
}

int32_t TFileRegistry::Open(const std::string& name, bool in_memory, bool hidden, bool temporary,
                            bool exclusive, bool& read_only, bool& read_only_by_attribute,
                            TBaseFile*& file) {
  file = nullptr;
  read_only_by_attribute = false;
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  TBaseFile* found = FindIn(list, name);
  if (found != nullptr) {
    platform::TCriticalSectionGuard file_guard(found->Lock());
    // The first open of a registered file with no handles resets its exclusive, temporary, hidden
    // and read-only flags from this call. Later opens keep those flags and fail only on an
    // exclusivity conflict.
    if (found->OpenHandleCount() == 0) {
      found->SetExclusive(exclusive);
      found->SetTemporary(temporary);
      found->SetHidden(hidden);
      found->SetReadOnly(read_only);
    } else if (found->Exclusive() || exclusive) {
      return kAccessDenied;
    }
    const int32_t handle = found->OpenFile();
    if (handle < 0) return handle;
    // The out value is the OR of the request and the file's own state, so a read-write request can
    // come back read-only.
    read_only = read_only || found->ReadOnly();
    read_only_by_attribute = found->ReadOnlyByAttribute();
    file = found;
    return handle;
  }
  // A memory file has to be created before it can be opened.
  if (in_memory) return kNotFound;
  auto created = std::make_unique<TPhysicalFile>(TrimName(name));
  created->SetExclusive(exclusive);
  created->SetTemporary(temporary);
  created->SetHidden(hidden);
  created->SetReadOnly(read_only);
  const int32_t handle = created->OpenFile();
  // On failure, created is destroyed on return, so nothing is registered.
  if (handle < 0) return handle;
  read_only = created->ReadOnly();
  read_only_by_attribute = created->ReadOnlyByAttribute();
  file = created.get();
  Insert(list, std::move(created));
  return handle;
}

int32_t TFileRegistry::Create(const std::string& name, bool in_memory, bool hidden, bool temporary,
                              TBaseFile*& file) {
  file = nullptr;
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  TBaseFile* found = FindIn(list, name);
  if (found != nullptr) {
    platform::TCriticalSectionGuard file_guard(found->Lock());
    // Recreating an open file is refused; otherwise the file is recreated in place, and its
    // exclusive flag is cleared.
    if (found->OpenHandleCount() > 0) return kAccessDenied;
    found->SetExclusive(false);
    found->SetTemporary(temporary);
    found->SetHidden(hidden);
    const int32_t handle = found->CreateFile();
    if (handle < 0) return handle;
    file = found;
    return handle;
  }
  std::unique_ptr<TBaseFile> created;
  if (in_memory) {
    created = std::make_unique<TMemoryFile>(TrimName(name));
  } else {
    created = std::make_unique<TPhysicalFile>(TrimName(name));
  }
  created->SetTemporary(temporary);
  created->SetHidden(hidden);
  const int32_t handle = created->CreateFile();
  if (handle < 0) return handle;
  file = created.get();
  Insert(list, std::move(created));
  return handle;
}

int32_t TFileRegistry::Close(TBaseFile* file, bool in_memory, int32_t handle) {
  if (file == nullptr) return kBadHandle;
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  // Registration is checked by pointer comparison before the file is used, so a pointer that is
  // not in the list returns kBadHandle without any call on it.
  const bool registered = std::any_of(list.files.begin(), list.files.end(),
                                      [file](const auto& f) { return f.get() == file; });
  if (!registered) return kBadHandle;
  int32_t result = file->CloseFile(handle);
  if (file->OpenHandleCount() == 0) {
    if (file->Temporary()) {
      const int32_t deleted = file->DeleteFile();
      // A deletion error is reported only if the close itself succeeded, and the file is
      // unregistered either way.
      if (result >= 0 && deleted < 0) result = deleted;
      Remove(list, file);
    } else if (!in_memory) {
      Remove(list, file);
    }
  }
  return result < 0 ? result : 0;
}

int32_t TFileRegistry::Delete(const std::string& name, bool in_memory) {
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  TBaseFile* found = FindIn(list, name);
  if (found != nullptr) {
    if (found->OpenHandleCount() > 0) return kAccessDenied;
    const int32_t result = found->DeleteFile();
    if (result < 0) return result;
    Remove(list, found);
    return 0;
  }
  if (in_memory) return kNotFound;
  // A physical name that is not registered is deleted directly on disk, and a failure returns the
  // negated last OS error.
  if (!platform::FileSystem().DeleteFile(TrimName(name))) return NegatedLastOsError();
  return 0;
}

int32_t TFileRegistry::Rename(const std::string& old_name, bool in_memory,
                              const std::string& new_name) {
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  TBaseFile* found = FindIn(list, old_name);
  TBaseFile* target = FindIn(list, new_name);
  // A target equal to found is allowed, so a rename that only changes case or surrounding blanks
  // succeeds.
  if (target != nullptr && target != found) return kAccessDenied;
  if (found != nullptr) {
    if (found->OpenHandleCount() > 0) return kAccessDenied;
    const int32_t result = found->RenameFile(TrimName(new_name));
    if (result < 0) return result;
    std::unique_ptr<TBaseFile> moved = Remove(list, found);
    Insert(list, std::move(moved));
    return 0;
  }
  if (in_memory) return kNotFound;
  if (!platform::FileSystem().RenameFile(TrimName(old_name), TrimName(new_name))) {
    return NegatedLastOsError();
  }
  return 0;
}

bool TFileRegistry::Exists(const std::string& name, bool in_memory) {
  TList& list = ListFor(in_memory);
  {
    platform::TCriticalSectionGuard guard(list.lock);
    // The lock is released at the end of this block, before the file system is queried, so the
    // disk call is not made while the list is held.
    if (FindIn(list, name) != nullptr) return true;
  }
  if (in_memory) return false;
  return platform::FileSystem().GetAttributes(TrimName(name)).exists;
}

std::string TFileRegistry::UniqueTemporaryName(const std::string& directory,
                                               const std::string& extension, bool in_memory) {
  std::string dir = TrimName(directory);
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  // The id is taken as decimal digits and cut to its first five characters; for example, id
  // 1234567 with directory "tmp" and extension ".tmp" gives "tmp/123450.tmp" on the first try.
  const std::string thread = std::to_string(platform::FileSystem().CurrentThreadId()).substr(0, 5);
  for (uint64_t counter = 0;; ++counter) {
    std::string name = dir + thread + std::to_string(counter) + extension;
    // The name is only checked, not reserved, so it is known to be free only at the moment of the
    // check.
    if (!Exists(name, in_memory)) return name;
  }
}

TBaseFile* TFileRegistry::Find(const std::string& name, bool in_memory) {
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  // The returned pointer outlives the lock and stays valid only while the file remains registered.
  return FindIn(list, name);
}

int32_t TFileRegistry::Count(bool in_memory) {
  TList& list = ListFor(in_memory);
  platform::TCriticalSectionGuard guard(list.lock);
  return static_cast<int32_t>(list.files.size());
}

}  // namespace varnex
