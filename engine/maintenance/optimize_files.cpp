// The file moves that put a rewritten table in place; see optimize_files.h.
#include "engine/maintenance/optimize_files.h"

#include <utility>
#include <vector>

#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/file/base_file.h"
#include "engine/file/file_registry.h"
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

 private:
  void Undo() noexcept {
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
      try {
        ops_.Move(it->second, it->first);
      } catch (...) {
        // Keep undoing the others: every file put back is one less to lose.
      }
    }
  }

  const TFileOps& ops_;
  std::vector<std::pair<std::string, std::string>> moves_;
  bool committed_ = false;
};

}  // namespace

void ReplaceTableFiles(const TTableReplacement& r) {
  const TFileOps ops(r.in_memory, r.table_name);
  TTableFilePaths staged;
  TTableFilePaths aside;
  for (size_t i = 0; i < kTableFileCount; ++i) {
    staged[i] = r.source[i] + kStagedSuffix;
    aside[i] = r.delete_source ? r.source[i] + kDiscardSuffix : r.backup[i];
  }
  std::array<bool, kTableFileCount> is_staged{};
  {
    TMoveJournal journal(ops);
    for (size_t i = 0; i < kTableFileCount; ++i) {
      if (!ops.Exists(r.fresh[i])) continue;
      if (ops.Exists(staged[i])) ops.Delete(staged[i]);  // left by an earlier failure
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
  if (!r.delete_source) return;
  for (size_t i = 0; i < kTableFileCount; ++i) {
    if (ops.Exists(aside[i])) ops.Delete(aside[i]);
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
