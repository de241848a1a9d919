// TBufferedFile: a TEngineFile with a cache of fixed-size units (records,
// index pages, BLOB blocks) kept in TBuffer objects. TDataFile,
// TIndexFile and TBlobFile derive from it and supply the per-format
// parameters through the virtual slots below.
//
// Unit n (1-based) lies at HeaderSize() + (n - 1) * UnitSize().
//
// Cache invariants (CheckCache() verifies 1-5; tests call it):
//  1. The cache list holds every cached buffer exactly once, sorted by unit
//     number with no duplicates; the recency list (head = most recently
//     used, tail = least) holds exactly the same buffers.
//  2. Every cached buffer's unit number is >= 1 and its File() is this file.
//  3. The cache never holds more buffers than its capacity. The capacity is
//     MaxBufferCount() after ResetCache/TrimCache; when the cache is full it
//     rises to MaxBufferCount() if that has grown since (a limit that follows
//     the file's size), and grows by GrowBy() only when no buffer can be
//     recycled (all dirty or pinned) and dirty buffers may not be written
//     (inside a transaction, or still pinned).
//  4. Pinned buffers (handed out by GetBuffer, not yet released) are never
//     recycled, refreshed or written back. Dirty buffers are never recycled
//     or refreshed: a change is lost only through DropAll.
//  5. The read window (ReadWindowLength/ReadWindowStart) is non-empty only
//     while a disk read is in progress; write-back skips buffers that
//     overlap it. It is cleared again when the read ends, also on error.
//  6. Write-back (FlushDirty) writes dirty unpinned buffers in unit order,
//     one WriteBuffer per run of consecutive unit numbers; each buffer goes
//     through SaveToDisk into the write staging buffer, so the cached copy
//     stays plain while the disk image may be encrypted.
//  7. Getting unit LastUnitNumber() + 1 appends: the buffer is zero-filled
//     and nothing is read; it reaches the disk only through write-back.
//  8. A failed disk read leaves the cache as it was.
//  9. A read that ends short at the real end of the file (the header's
//     counts claim more units than the file holds) delivers every unit it
//     read whole; a requested unit it did not read whole raises the file's
//     corruption error naming the table, never a read error.
//
// The owning table is reached through TBufferedFileOwner
// (buffered_file_owner.h). ResetCache() must run after the header is read
// (the format's UnitSize() is known then); GetBuffer runs it once itself if
// nobody did. Close() drops every buffer without writing: flush first
// (FlushDirty, WriteHeader, FlushFile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/buffer.h"
#include "engine/file/buffer_list.h"
#include "engine/file/buffered_file_owner.h"
#include "engine/file/engine_file.h"

namespace varnex {

enum class TReadDirection : uint8_t { kNone = 0, kForward = 1, kBackward = 2 };

struct TCacheStatistics {
  int64_t gets = 0;        // GetBuffer calls that returned a buffer
  int64_t disk_reads = 0;  // units loaded from disk (LoadFromDisk)
  int64_t read_calls = 0;  // disk reads (one ReadBuffer each)
  int64_t bytes_read = 0;
  int64_t write_runs = 0;  // write-back runs (one WriteBuffer each)
};

class TBufferedFile : public TEngineFile {
 public:
  TBufferedFile(TFileRegistry& registry, TBufferedFileOwner& owner);
  explicit TBufferedFile(TBufferedFileOwner& owner);  // DefaultFileRegistry()
  ~TBufferedFile() override;

  // Drops every buffer (without writing), then closes.
  void Close() override;

  // ---- cache operations ----
  // Returns in `buffer` the pinned buffer of `unit`, reading it (and, with
  // read_ahead and a direction, its neighbours) from disk if needed. Returns
  // false, with buffer = nullptr, when the owner's change check found that
  // another process changed the table: the caller must re-position.
  // index_number is handed to Clear of every buffer this call prepares.
  bool GetBuffer(TDataCursor* cursor, int32_t index_number, TBuffer*& buffer,
                 TReadDirection direction, bool read_ahead, int32_t unit);
  // Unpins (pin count - 1, not below 0).
  void ReleaseBuffer(TBuffer* buffer);
  // Writes dirty unpinned buffers in coalesced runs; true if anything was
  // written.
  bool FlushDirty();
  // Shrinks the cache to MaxBufferCount() (flushing once if needed).
  void TrimCache();
  // Returns every buffer to the pool without writing; empties both lists.
  void DropAll();

  // ---- virtual slots, in their fixed order ----
  virtual std::unique_ptr<TBuffer> NewBuffer();
  // Raises CorruptErrorCode() naming the table. Never returns.
  virtual void RaiseCorrupt();
  // Raises 9479 VARNEX_TABLEFULL when appending unit LastUnitNumber() + 1
  // would take the file past the engine's maximum file size. The data file
  // adds the record-count limit.
  virtual void CheckAppend();
  // Counts one appended unit in the header (next unit number).
  virtual void IncUnitCount() = 0;
  virtual int32_t MaxBufferCount() const = 0;
  // Default 1; the data file answers max(1, CacheCapacity() / 2).
  virtual int32_t ReadAheadLimit() const;
  virtual int32_t UnitSize() const = 0;
  virtual int32_t AllocGranularity() const = 0;
  virtual int64_t HeaderSize() const = 0;
  virtual int32_t LastUnitNumber() const = 0;
  virtual int64_t ChangeCount() const = 0;
  virtual int32_t PoolSize() const = 0;
  virtual int32_t ProbeDepth() const = 0;
  virtual int32_t GrowBy() const = 0;
  // How many units to read from the requested one in `direction`; default
  // 1. The data file asks the cursor, up to CurrentReadAheadLimit().
  virtual int32_t ReadAheadCount(TDataCursor* cursor, TReadDirection direction);
  // Zeroes the statistics, sets the capacity to MaxBufferCount() and the
  // read-ahead limit to ReadAheadLimit().
  virtual void ResetCache();
  virtual void ReadHeader() = 0;
  // Writes the header if changed (or force); true if it wrote.
  virtual bool WriteHeader(bool force) = 0;
  virtual void MarkHeaderChanged() = 0;
  // Truncates every unit (the format then resets its header counters).
  // Call DropAll first if buffers may be cached.
  virtual void EmptyFile();
  // (The two format-only slots that follow EmptyFile are
  // declared by TDataFile, TIndexFile and TBlobFile.)
  // True if another process changed the header.
  virtual bool HeaderChanged() = 0;

  // The file's corruption error: 8962, 8965 or 8963.
  virtual uint16_t CorruptErrorCode() const = 0;

  // ---- helpers for the formats ----
  // max(1, min(max_size div unit_size, max_count)).
  static int32_t BufferCountLimit(int32_t max_size, int32_t max_count, int32_t unit_size);
  // The units the file holds whole, from its size (the header's count may
  // claim more or fewer).
  int32_t UnitsOnDisk();
  // Byte offset of a unit.
  int64_t UnitOffset(int32_t unit) const {
    return HeaderSize() + static_cast<int64_t>(unit - 1) * UnitSize();
  }
  TBufferedFileOwner& Owner() const { return *owner_; }

  // ---- introspection ----
  const TCacheStatistics& Statistics() const { return stats_; }
  int32_t CacheCount() const { return static_cast<int32_t>(cache_.size()); }
  int32_t CacheCapacity() const { return capacity_; }
  int32_t CurrentReadAheadLimit() const { return read_ahead_limit_; }
  int32_t ReadWindowLength() const { return read_window_length_; }
  int64_t ReadWindowStart() const { return read_window_start_; }
  // The cached buffer of a unit, or nullptr; changes neither recency nor
  // statistics.
  TBuffer* FindCached(int32_t unit) const;
  // Unit numbers of the cache list (sorted) and of the recency list (head
  // first).
  std::vector<int32_t> CachedUnits() const;
  std::vector<int32_t> RecencyOrder() const;
  TBufferStack& Pool() { return pool_; }
  // "" when the cache invariants hold, else what is wrong.
  std::string CheckCache() const;

 private:
  TBuffer* Lookup(int32_t unit);
  // defer: leave the buffer out of the cache list (pending_), for a disk
  // read that inserts all its new buffers at once.
  TBuffer* ObtainBuffer(int32_t unit, int32_t index_number, bool defer = false);
  // Clears a buffer (the virtual Clear); load_follows skips the zero fill
  // of a buffer a disk image overwrites next.
  void ClearBuffer(TBuffer* buffer, int32_t index_number, bool load_follows);
  TBuffer* TakeFreshBuffer(int32_t unit, int32_t index_number, bool defer);
  void InsertPending();
  TBuffer* FindVictim() const;
  void InsertSorted(TBuffer* buffer);
  void RemoveFromCache(TBuffer* buffer);
  void PushHead(TBuffer* buffer);
  void MoveToHead(TBuffer* buffer);
  void Unlink(TBuffer* buffer);
  TBuffer* ReadUnits(int32_t unit, int32_t count, TReadDirection direction, int32_t index_number);
  bool OverlapsReadWindow(const TBuffer* buffer) const;
  [[noreturn]] void FailCorrupt();

  TBufferedFileOwner* owner_;
  std::vector<uint8_t> read_staging_;
  std::vector<uint8_t> write_staging_;
  TBuffer* head_ = nullptr;
  TBuffer* tail_ = nullptr;
  TBufferList cache_;              // the cache list, sorted by unit number
  size_t finger_ = 0;              // cache list index of the last hit (a hint only)
  std::vector<TBuffer*> work_;     // the eviction work list of FlushDirty
  std::vector<TBuffer*> pending_;  // new buffers of the current disk read
  TBufferStack pool_;
  int32_t capacity_ = 0;
  int32_t read_ahead_limit_ = 1;
  bool cache_reset_ = false;
  int32_t read_window_length_ = 0;
  int64_t read_window_start_ = 0;
  TCacheStatistics stats_;
};

}  // namespace varnex
