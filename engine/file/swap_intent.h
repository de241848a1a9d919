// The intent file of a table's file swap ("<table>.swap" in the table's
// directory): what an optimize or upgrade is about to move, so that a swap
// cut short by a crash is finished or undone the next time the table opens.
// Its layout is described in docs/file-formats.md ("Swap intent file").
//
// The swap keeps this order, each step durable before the next starts:
//  1. The intent file is created exclusively (mode 0600), lists every file
//     with its staged, table and set-aside names and the new file's size,
//     ends with "end", is flushed, and the directory is synced. The swapping
//     process holds the intent file open exclusively until it is removed.
//  2. The new files are put beside the table under their staged names,
//     flushed, and the directory synced.
//  3. "ready" is appended and flushed: from here on every new file is
//     complete, and only now are the table's own files renamed.
//  4. Each table file goes to its set-aside name, each staged file to the
//     table file name; the directory is synced.
//  5. The intent file is removed and the directory synced again; set-aside
//     files that are to be discarded are deleted last.
//
// Recovery (RecoverSwap), when the intent file is present and no running
// process holds it: with "ready" and every new file complete (at its staged
// name or already at the table's name, of the listed size) the swap is
// finished; otherwise it is undone (new files removed, set-aside files back
// under the table's names). Staged files of the table left without an intent
// file are removed. A swap still held by a running process raises 11013.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"

namespace varnex {

inline constexpr const char* kSwapIntentExtension = ".swap";
// Suffix of a new file staged beside the table file it is to replace.
inline constexpr const char* kStagedSuffix = ".new";

// One file of the swap; names are file names inside the table's directory.
struct TSwapFile {
  std::string staged;  // the new file beside the table
  std::string target;  // the table's file name
  std::string aside;   // where the table's file goes
  int64_t size = 0;    // the new file's size
};

struct TSwapPlan {
  std::string operation;  // "optimize" or "upgrade", for the log
  bool discard_aside = false;
  std::vector<TSwapFile> files;
};

std::string EncodeSwapPlan(const TSwapPlan& plan);
// Parses a whole intent file; nullopt when it is incomplete or damaged.
// `ready` tells whether the "ready" line follows the plan.
std::optional<TSwapPlan> DecodeSwapPlan(const std::string& text, bool& ready);

// The intent file of one swap, written by the swapping process (steps 1, 3
// and 5 above). Raises engine errors naming the table.
class TSwapIntent {
 public:
  TSwapIntent(std::string directory, std::string table_name);
  ~TSwapIntent();
  TSwapIntent(const TSwapIntent&) = delete;
  TSwapIntent& operator=(const TSwapIntent&) = delete;

  void Write(const TSwapPlan& plan);
  void MarkReady();
  // Removes the intent file and syncs the directory.
  void Remove();

  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Raise() const;

  std::string directory_;
  std::string table_name_;
  std::string path_;
  platform::TOsHandle handle_ = platform::kInvalidHandle;
};

// Syncs a directory's entries; raises the engine error naming the table.
void SyncTableDirectory(const std::string& directory, const std::string& table_name);

// Finishes or undoes an interrupted swap of the table and removes its stale
// staged files. Returns one log line per thing done (empty when there was
// nothing). `extensions` are the table's data, index and BLOB extensions.
std::vector<std::string> RecoverSwap(const std::string& directory, const std::string& table_name,
                                     const std::vector<std::string>& extensions);

// Log lines of the recovery.
std::string SwapCompletedLine(const std::string& operation, const std::string& table);
std::string SwapRolledBackLine(const std::string& operation, const std::string& table);
std::string StaleStagingRemovedLine(const std::string& file, const std::string& table);

}  // namespace varnex
