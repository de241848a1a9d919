// Writing, reading and recovering a swap intent file; see swap_intent.h.
#include "engine/file/swap_intent.h"

#include <sstream>
#include <utility>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/file/base_file.h"
#include "engine/platform/os_errors.h"
#include "engine/platform/scoped_handle.h"

namespace varnex {

namespace {

using platform::FileSystem;
using platform::kInvalidHandle;
using platform::TOsHandle;

// The first line of every intent file; DecodeSwapPlan rejects any text whose first line differs
// from it.
constexpr const char* kMagicLine = "VARNEX SWAP 1";
constexpr const char* kEndLine = "end";
constexpr const char* kReadyLine = "ready";
// Far larger than any plan of three files with names of up to 255 bytes.
constexpr int64_t kMaxIntentSize = 64 * 1024;

// Names are stored as hexadecimal bytes, so any byte of a name survives.
std::string Hex(const std::string& text) {
  // Two lowercase digits per byte, high nibble first: the name "ab" is stored as "6162". An empty
  // string is stored as "-" so that every field stays a single non-empty token for the stream
  // parsing in DecodeSwapPlan.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

std::optional<std::string> Unhex(const std::string& text) {
  // "-" is the encoding of an empty string. DecodeSwapPlan still refuses an empty file name, but
  // it accepts an empty operation.
  if (text == "-") return std::string();
  // An odd length cannot be whole bytes, and the check also keeps text[i + 1] below inside the
  // string. Only lowercase digits are accepted, matching what Hex writes.
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  // A name with a separator would lead out of the table's directory.
  if (out.find('/') != std::string::npos || out.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return out;
}

[[noreturn]] void RaiseOsError(const std::string& table_name) {
  RaiseTableError(EngineErrorFromOsError(platform::LastOsError()), table_name);
}

// Regular files only: a link or directory under one of our names is never
// taken for a file of the swap.
struct TEntry {
  bool exists = false;
  int64_t size = -1;
};

// A name that exists but cannot be opened keeps size -1. Complete then finds the size unequal to
// the planned one and the swap is undone.
TEntry Inspect(const std::string& path) {
  TEntry entry;
  if (!FileSystem().GetAttributes(path).exists) return entry;
  entry.exists = true;
  platform::TScopedHandle file(FileSystem().OpenFile(path, platform::TAccess::kRead, platform::TShare::kShared));
  if (file.Valid()) entry.size = FileSystem().FileSize(file.Get());
  return entry;
}

class TRecovery {
 public:
  TRecovery(std::string directory, std::string table)
      : dir_(std::move(directory)), table_(std::move(table)) {}

  void Rename(const std::string& from, const std::string& to) const {
    if (!FileSystem().RenameFile(dir_ + from, dir_ + to)) RaiseOsError(table_);
  }
  void Delete(const std::string& name) const {
    if (FileSystem().GetAttributes(dir_ + name).exists && !FileSystem().DeleteFile(dir_ + name)) {
      RaiseOsError(table_);
    }
  }
  bool Exists(const std::string& name) const { return FileSystem().GetAttributes(dir_ + name).exists; }
  TEntry Entry(const std::string& name) const { return Inspect(dir_ + name); }
  void Sync() const { SyncTableDirectory(dir_, table_); }

  // A file counts as complete when its staged copy has the planned size, or, once the staged name
  // is gone, when the table's name holds a file of that size. For example, staged missing and
  // target 4096 bytes with f.size 4096 counts as already placed.
  static bool Complete(const TRecovery& r, const TSwapPlan& plan) {
    for (const TSwapFile& f : plan.files) {
      const TEntry staged = r.Entry(f.staged);
      if (staged.exists) {
        if (staged.size != f.size) return false;
        continue;
      }
      const TEntry placed = r.Entry(f.target);
      if (!placed.exists || placed.size != f.size) return false;
    }
    return true;
  }

  // Files whose staged name is gone were placed before the crash and are skipped, so finishing
  // again after a second interruption repeats no rename. Any earlier file at the aside name is
  // deleted before the table's file is moved there.
  void Finish(const TSwapPlan& plan) const {
    for (const TSwapFile& f : plan.files) {
      if (!Exists(f.staged)) continue;
      if (Exists(f.target)) {
        Delete(f.aside);
        Rename(f.target, f.aside);
      }
      Rename(f.staged, f.target);
    }
    Sync();
  }

  // `ready`: table files may already have been renamed.
  void Undo(const TSwapPlan& plan, bool ready) const {
    for (const TSwapFile& f : plan.files) {
      // Only after "ready" can table files have been renamed. A missing staged name with both
      // target and aside present means the new file already sits under the table's name, so it is
      // moved back to the staged name and deleted below.
      if (ready && !Exists(f.staged) && Exists(f.target) && Exists(f.aside)) {
        Rename(f.target, f.staged);  // the new file had taken the table's name
      }
      // Puts the original table file back under its own name. Without "ready" both renames are
      // skipped and only the staged copy is removed.
      if (ready && !Exists(f.target) && Exists(f.aside)) Rename(f.aside, f.target);
      Delete(f.staged);
    }
    Sync();
  }

  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::string table_;
};

}  // namespace

// ---- format ----

std::string EncodeSwapPlan(const TSwapPlan& plan) {
  std::ostringstream out;
  out << kMagicLine << '\n';
  out << "operation " << Hex(plan.operation) << '\n';
  out << "discard " << (plan.discard_aside ? 1 : 0) << '\n';
  for (const TSwapFile& f : plan.files) {
    out << "file " << Hex(f.staged) << ' ' << Hex(f.target) << ' ' << Hex(f.aside) << ' '
        << f.size << '\n';
  }
  out << kEndLine << '\n';
  return out.str();
}

std::optional<TSwapPlan> DecodeSwapPlan(const std::string& text, bool& ready) {
  ready = false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagicLine) return std::nullopt;
  TSwapPlan plan;
  bool ended = false;
  while (std::getline(in, line)) {
    // getline sets eof only when the last line has no newline, so a file cut off in the middle of
    // a line is rejected rather than parsed short.
    if (in.eof()) return std::nullopt;  // a last line without its newline is cut short
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    // After "end", only "ready" lines may follow; anything else makes the whole plan invalid.
    if (ended) {
      if (key != kReadyLine) return std::nullopt;
      ready = true;
      continue;
    }
    if (key == kEndLine) {
      ended = true;
    } else if (key == "operation") {
      std::string value;
      fields >> value;
      const auto op = Unhex(value);
      if (!op) return std::nullopt;
      plan.operation = *op;
    } else if (key == "discard") {
      int value = 0;
      if (!(fields >> value)) return std::nullopt;
      plan.discard_aside = value != 0;
    } else if (key == "file") {
      std::string staged, target, aside;
      TSwapFile f;
      if (!(fields >> staged >> target >> aside >> f.size)) return std::nullopt;
      const auto s = Unhex(staged), t = Unhex(target), a = Unhex(aside);
      // Empty names are refused so that a damaged plan cannot aim a rename or delete at the
      // directory itself.
      if (!s || !t || !a || s->empty() || t->empty() || a->empty()) return std::nullopt;
      f.staged = *s;
      f.target = *t;
      f.aside = *a;
      plan.files.push_back(std::move(f));
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return plan;
}

// ---- writing ----

TSwapIntent::TSwapIntent(std::string directory, std::string table_name)
    : directory_(std::move(directory)),
      table_name_(std::move(table_name)),
      path_(directory_ + table_name_ + kSwapIntentExtension) {}

TSwapIntent::~TSwapIntent() {
  if (handle_ != kInvalidHandle) FileSystem().CloseFile(handle_);
}

void TSwapIntent::Raise() const { RaiseOsError(table_name_); }

void TSwapIntent::Write(const TSwapPlan& plan) {
  auto& fs = FileSystem();
  // The handle stays open with exclusive sharing until Remove. This is what makes RecoverSwap in
  // another process see a sharing violation and leave a running swap alone.
  handle_ = fs.CreateNewFile(path_, platform::TShare::kExclusive);
  if (handle_ == kInvalidHandle) Raise();
  const std::string text = EncodeSwapPlan(plan);
  const int64_t size = static_cast<int64_t>(text.size());
  // After a short write, the partial intent file is closed and deleted before raising, so no
  // truncated plan is left for recovery to read.
  if (fs.Write(handle_, text.data(), size) != size) {
    fs.CloseFile(handle_);
    handle_ = kInvalidHandle;
    fs.DeleteFile(path_);
    RaiseTableError(VARNEX_WRITEERR, table_name_);
  }
  if (!fs.FlushFile(handle_)) Raise();
  // Syncing the directory makes the new intent file's entry durable before any staged file is
  // written.
  SyncTableDirectory(directory_, table_name_);
}

void TSwapIntent::MarkReady() {
  auto& fs = FileSystem();
  const std::string line = std::string(kReadyLine) + '\n';
  const int64_t size = static_cast<int64_t>(line.size());
  // Seeking to the end makes the "ready" line an append regardless of where the handle's position
  // was left.
  if (fs.Seek(handle_, 0, platform::TSeekOrigin::kEnd) < 0) Raise();
  if (fs.Write(handle_, line.data(), size) != size) RaiseTableError(VARNEX_WRITEERR, table_name_);
  if (!fs.FlushFile(handle_)) Raise();
}

void TSwapIntent::Remove() {
  auto& fs = FileSystem();
  // The file is deleted while the handle is still open, so the exclusive open keeps other
  // processes out until the entry is gone.
  if (!fs.DeleteFile(path_)) Raise();
  fs.CloseFile(handle_);
  handle_ = kInvalidHandle;
  SyncTableDirectory(directory_, table_name_);
}

void SyncTableDirectory(const std::string& directory, const std::string& table_name) {
  if (!FileSystem().SyncDirectory(directory)) RaiseOsError(table_name);
}

// ---- recovery ----

std::string SwapCompletedLine(const std::string& operation, const std::string& table) {
  return "Interrupted " + operation + " of table " + table + " completed";
}

std::string SwapRolledBackLine(const std::string& operation, const std::string& table) {
  return "Interrupted " + operation + " of table " + table + " rolled back";
}

std::string StaleStagingRemovedLine(const std::string& file, const std::string& table) {
  return "Stale staging file " + file + " of table " + table + " removed";
}

std::vector<std::string> RecoverSwap(const std::string& directory, const std::string& table_name,
                                     const std::vector<std::string>& extensions) {
  auto& fs = FileSystem();
  const TRecovery r(directory, table_name);
  std::vector<std::string> lines;
  const std::string intent_name = table_name + kSwapIntentExtension;
  const std::string intent_path = directory + intent_name;
  if (fs.GetAttributes(intent_path).exists) {
    // Held exclusively by a swap that is still running: not ours to touch.
    platform::TScopedHandle intent(fs.OpenFile(intent_path, platform::TAccess::kRead, platform::TShare::kExclusive));
    if (!intent.Valid()) {
      if (platform::LastOsError() == platform::kOsErrorSharingViolation) {
        RaiseTableError(VARNEX_OSEACCES, table_name);
      }
      RaiseOsError(table_name);
    }
    std::string text;
    const int64_t size = fs.FileSize(intent.Get());
    // An empty intent file, one over kMaxIntentSize, or a short read leaves text empty.
    // DecodeSwapPlan then fails and the swap is rolled back with no plan.
    if (size > 0 && size <= kMaxIntentSize) {
      text.resize(static_cast<size_t>(size));
      if (fs.Read(intent.Get(), text.data(), size) != size) text.clear();
    }
    bool ready = false;
    const std::optional<TSwapPlan> plan = DecodeSwapPlan(text, ready);
    // Falls back to "swap" in the log line when there is no plan or the recorded operation is
    // empty.
    const std::string operation = plan && !plan->operation.empty() ? plan->operation : "swap";
    // The swap is finished only when "ready" was recorded and every new file checks out; any other
    // case goes to Undo.
    if (plan && ready && TRecovery::Complete(r, *plan)) {
      r.Finish(*plan);
      if (plan->discard_aside) {
        for (const TSwapFile& f : plan->files) r.Delete(f.aside);
      }
      lines.push_back(SwapCompletedLine(operation, table_name));
    } else {
      // With no readable plan, nothing is renamed here. The staged files are then removed by the
      // extension loop below.
      if (plan) r.Undo(*plan, ready);
      lines.push_back(SwapRolledBackLine(operation, table_name));
    }
    // The intent file is deleted only after the finish or undo has synced the directory, so a
    // crash before this point repeats the recovery.
    if (!fs.DeleteFile(intent_path)) RaiseOsError(table_name);
    r.Sync();
  }
  // Staged files without an intent file belong to no swap any more.
  for (const std::string& extension : extensions) {
    // Builds the table name, then the extension, then ".new". For example, table "orders" with
    // extension ".idx" gives "orders.idx.new".
    const std::string staged = table_name + extension + kStagedSuffix;
    if (!r.Exists(staged)) continue;
    r.Delete(staged);
    lines.push_back(StaleStagingRemovedLine(staged, table_name));
  }
  return lines;
}

}  // namespace varnex
