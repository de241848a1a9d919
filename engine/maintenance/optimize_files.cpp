// The file moves that put a rewritten table in place; see optimize_files.h.
#include "engine/maintenance/optimize_files.h"

#include <optional>
#include <utility>
#include <vector>

#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/file/base_file.h"
#include "engine/file/file_registry.h"
#include "engine/file/swap_intent.h"
#include "engine/maintenance/file_move.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"

namespace varnex {

namespace {

// Moves, deletes and flushes files of either the disk or the in-memory
// registry, raising engine errors that name the table.
class TFileOps {
 public:
  TFileOps(bool in_memory, std::string table_name)
      : in_memory_(in_memory), table_name_(std::move(table_name)) {}

  bool Exists(const std::string& path) const {
    if (in_memory_) return Engine().FileRegistry().Exists(path, true);
    return platform::FileSystem().GetAttributes(path).exists;
  }

  void Move(const std::string& from, const std::string& to) const {
    if (in_memory_) {
      Check(Engine().FileRegistry().Rename(from, true, to));
    } else if (!MoveFileAcross(from, to)) {
      RaiseOsError();
    }
  }

  void Delete(const std::string& path) const {
    if (in_memory_) {
      Check(Engine().FileRegistry().Delete(path, true));
    } else if (!platform::FileSystem().DeleteFile(path)) {
      RaiseOsError();
    }
  }

  void Flush(const std::string& path) const {
    if (!in_memory_ && !FlushFileToDisk(path)) RaiseOsError();
  }

  [[noreturn]] void RaiseLastError() const { RaiseOsError(); }

 private:
  void Check(int32_t result) const {
    if (result < 0) RaiseTableError(static_cast<uint16_t>(-result), table_name_);
  }
  [[noreturn]] void RaiseOsError() const {
    RaiseTableError(EngineErrorFromOsError(platform::LastOsError()), table_name_);
  }

  bool in_memory_;
  std::string table_name_;
};

// The moves done so far, undone in reverse order unless committed.
class TMoveJournal {
 public:
  explicit TMoveJournal(const TFileOps& ops) : ops_(ops) {}
  ~TMoveJournal() {
    if (!committed_) Undo();
  }
  TMoveJournal(const TMoveJournal&) = delete;
  TMoveJournal& operator=(const TMoveJournal&) = delete;

  void Move(const std::string& from, const std::string& to) {
    ops_.Move(from, to);
    moves_.emplace_back(from, to);
  }
  void Commit() { committed_ = true; }

  // Undoes the moves now; true when every one was undone.
  bool Undo() noexcept {
    bool all = true;
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
      try {
        ops_.Move(it->second, it->first);
      } catch (...) {
        // Keep undoing the others: every file put back is one less to lose.
        all = false;
      }
    }
    moves_.clear();
    committed_ = true;
    return all;
  }

 private:

  const TFileOps& ops_;
  std::vector<std::pair<std::string, std::string>> moves_;
  bool committed_ = false;
};

}  // namespace

namespace {

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int64_t SizeOf(const std::string& path, const std::string& table_name) {
  auto& fs = platform::FileSystem();
  const platform::TOsHandle h = fs.OpenFile(path, platform::TAccess::kRead, platform::TShare::kShared);
  const int64_t size = h == platform::kInvalidHandle ? -1 : fs.FileSize(h);
  fs.CloseFile(h);
  if (size < 0) RaiseTableError(EngineErrorFromOsError(platform::LastOsError()), table_name);
  return size;
}

// The in-memory registry has no crashes to survive: the files change places
// under the undo journal alone.
void ReplaceInMemory(const TTableReplacement& r, const TTableFilePaths& staged,
                     const TTableFilePaths& aside) {
  const TFileOps ops(true, r.table_name);
  std::array<bool, kTableFileCount> is_staged{};
  {
    TMoveJournal journal(ops);
    for (size_t i = 0; i < kTableFileCount; ++i) {
      if (!ops.Exists(r.fresh[i])) continue;
      if (ops.Exists(staged[i])) ops.Delete(staged[i]);
      journal.Move(r.fresh[i], staged[i]);
      is_staged[i] = true;
    }
    for (size_t i = 0; i < kTableFileCount; ++i) {
      if (ops.Exists(aside[i])) ops.Delete(aside[i]);
    }
    for (size_t i = 0; i < kTableFileCount; ++i) {
      if (ops.Exists(r.source[i])) journal.Move(r.source[i], aside[i]);
    }
    for (size_t i = 0; i < kTableFileCount; ++i) {
      if (is_staged[i]) journal.Move(staged[i], r.source[i]);
    }
    journal.Commit();
  }
}

// The journaled swap of swap_intent.h.
void ReplaceOnDisk(const TTableReplacement& r, const TTableFilePaths& staged,
                   const TTableFilePaths& aside) {
  auto& fs = platform::FileSystem();
  const TFileOps ops(false, r.table_name);
  const std::string directory = DirectoryOf(r.source[0]);
  TSwapPlan plan;
  plan.operation = r.operation;
  plan.discard_aside = r.delete_source;
  std::vector<size_t> used;
  int64_t copied_bytes = 0;
  const uint64_t table_device = fs.GetAttributes(directory).device;
  for (size_t i = 0; i < kTableFileCount; ++i) {
    if (r.source[i].empty() || !ops.Exists(r.fresh[i])) continue;
    const int64_t size = SizeOf(r.fresh[i], r.table_name);
    plan.files.push_back(
        {FileNameOf(staged[i]), FileNameOf(r.source[i]), FileNameOf(aside[i]), size});
    used.push_back(i);
    if (fs.GetAttributes(r.fresh[i]).device != table_device) copied_bytes += size;
  }
  if (used.empty()) return;
  // New files from another file system are copied: make sure they fit
  // before the first byte is written beside the table.
  if (copied_bytes > 0) {
    const int64_t free_bytes = fs.AvailableSpace(directory);
    if (free_bytes >= 0 && free_bytes < copied_bytes) {
      RaiseEngineError(VARNEX_WRITEERR,
                       TErrorContext{.table = r.table_name,
                                     .message = "not enough free space in " + directory});
    }
  }
  for (const size_t i : used) {
    if (ops.Exists(staged[i])) ops.Delete(staged[i]);  // left by an earlier failure
  }

  TSwapIntent intent(directory, r.table_name);
  intent.Write(plan);
  std::optional<TMoveJournal> journal;
  try {
    for (const size_t i : used) {
      ops.Move(r.fresh[i], staged[i]);
      const std::string& model = ops.Exists(r.source[i]) ? r.source[i] : r.source[0];
      if (!fs.CopyOwnerAndMode(model, staged[i])) ops.RaiseLastError();
    }
    SyncTableDirectory(directory, r.table_name);
    intent.MarkReady();
    journal.emplace(ops);
    for (const size_t i : used) {
      if (ops.Exists(aside[i])) ops.Delete(aside[i]);
    }
    for (const size_t i : used) {
      if (ops.Exists(r.source[i])) journal->Move(r.source[i], aside[i]);
    }
    for (const size_t i : used) journal->Move(staged[i], r.source[i]);
    SyncTableDirectory(directory, r.table_name);
    journal->Commit();
    intent.Remove();
  } catch (...) {
    // Once the table's own files are back under their names the staged
    // copies go; otherwise the intent file stays for the next open.
    const bool restored = !journal || journal->Undo();
    if (restored) {
      for (const size_t i : used) {
        try {
          if (ops.Exists(staged[i])) ops.Delete(staged[i]);
        } catch (...) {
          // Removed as stale on the next open of the table.
        }
      }
      try {
        intent.Remove();
      } catch (...) {
        // The next open finds the intent without "ready" and rolls back.
      }
    }
    throw;
  }
}

}  // namespace

void ReplaceTableFiles(const TTableReplacement& r) {
  TTableFilePaths staged;
  TTableFilePaths aside;
  for (size_t i = 0; i < kTableFileCount; ++i) {
    staged[i] = r.source[i] + kStagedSuffix;
    aside[i] = r.delete_source ? r.source[i] + kDiscardSuffix : r.backup[i];
  }
  if (r.in_memory) {
    ReplaceInMemory(r, staged, aside);
  } else {
    ReplaceOnDisk(r, staged, aside);
  }
  if (!r.delete_source) return;
  const TFileOps ops(r.in_memory, r.table_name);
  for (size_t i = 0; i < kTableFileCount; ++i) {
    if (!r.source[i].empty() && ops.Exists(aside[i])) ops.Delete(aside[i]);
  }
}

void FlushTableFiles(const TTableFilePaths& paths, bool in_memory, const std::string& table_name) {
  const TFileOps ops(in_memory, table_name);
  for (const std::string& path : paths) {
    if (ops.Exists(path)) ops.Flush(path);
  }
}

void DiscardTableFiles(const TTableFilePaths& paths, bool in_memory) noexcept {
  const TFileOps ops(in_memory, std::string());
  for (const std::string& path : paths) {
    try {
      if (ops.Exists(path)) ops.Delete(path);
    } catch (...) {
      // What cannot be deleted stays behind in the temporary directory.
    }
  }
}

}  // namespace varnex
