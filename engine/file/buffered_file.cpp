#include "engine/file/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/base/errors.h"

namespace varnex {

namespace {

constexpr size_t kStagingStep = 4096;

void EnsureStaging(std::vector<uint8_t>& staging, int64_t size) {
  if (static_cast<int64_t>(staging.size()) < size) {
    const size_t rounded =
        (static_cast<size_t>(size) + kStagingStep - 1) / kStagingStep * kStagingStep;
    staging.resize(rounded);
  }
}

// Clears the read window when a disk read ends, also on error.
class TReadWindow {
 public:
  TReadWindow(int32_t& length, int64_t& start, int64_t window_length, int64_t window_start)
      : length_(length), start_(start) {
    length_ = static_cast<int32_t>(std::min<int64_t>(window_length, INT32_MAX));
    start_ = window_start;
  }
  ~TReadWindow() {
    length_ = 0;
    start_ = 0;
  }
  TReadWindow(const TReadWindow&) = delete;
  TReadWindow& operator=(const TReadWindow&) = delete;

 private:
  int32_t& length_;
  int64_t& start_;
};

}  // namespace

TBufferedFile::TBufferedFile(TFileRegistry& registry, TBufferedFileOwner& owner)
    : TEngineFile(registry), owner_(&owner), pool_(*this) {}

TBufferedFile::TBufferedFile(TBufferedFileOwner& owner)
    : TEngineFile(), owner_(&owner), pool_(*this) {}

TBufferedFile::~TBufferedFile() {
  // No virtual calls here: the format's part of the object is gone.
  for (TBuffer* buffer : cache_) delete buffer;
  cache_.Clear();
  head_ = tail_ = nullptr;
  pool_.Clear();
}

void TBufferedFile::Close() {
  DropAll();
  // A closed file keeps no memory: a run over thousands of tables stays
  // within what one table needs.
  pool_.Clear();
  TEngineFile::Close();
}

// ---------------------------------------------------------------------------
// Recency list and cache list.

[[gnu::always_inline]] inline void TBufferedFile::Unlink(TBuffer* buffer) {
  if (!buffer->in_recency_) return;
  if (buffer->prev_ != nullptr) {
    buffer->prev_->next_ = buffer->next_;
  } else {
    head_ = buffer->next_;
  }
  if (buffer->next_ != nullptr) {
    buffer->next_->prev_ = buffer->prev_;
  } else {
    tail_ = buffer->prev_;
  }
  buffer->prev_ = buffer->next_ = nullptr;
  buffer->in_recency_ = false;
}

[[gnu::always_inline]] inline void TBufferedFile::PushHead(TBuffer* buffer) {
  buffer->prev_ = nullptr;
  buffer->next_ = head_;
  if (head_ != nullptr) {
    head_->prev_ = buffer;
  } else {
    tail_ = buffer;
  }
  head_ = buffer;
  buffer->in_recency_ = true;
}

[[gnu::always_inline]] inline void TBufferedFile::MoveToHead(TBuffer* buffer) {
  if (head_ == buffer) return;
  Unlink(buffer);
  PushHead(buffer);
}

[[gnu::always_inline]] inline void TBufferedFile::InsertSorted(TBuffer* buffer) {
  const int32_t unit = buffer->unit_number_;
  if (cache_.empty() || cache_.BackUnit() < unit) {
    cache_.Insert(cache_.size(), buffer);
  } else {
    cache_.Insert(cache_.LowerBound(unit), buffer);
  }
}

[[gnu::always_inline]] inline void TBufferedFile::RemoveFromCache(TBuffer* buffer) {
  const int32_t unit = buffer->unit_number_;
  // Victims of a scan are usually the lowest unit.
  const size_t i = !cache_.empty() && cache_.UnitAt(0) == unit ? 0 : cache_.LowerBound(unit);
  if (i >= cache_.size() || cache_[i] != buffer) FailCorrupt();
  cache_.Erase(i);
}

TBuffer* TBufferedFile::FindCached(int32_t unit) const {
  if (cache_.empty() || unit > cache_.BackUnit() || unit < cache_.UnitAt(0)) return nullptr;
  const size_t i = cache_.LowerBound(unit);
  if (i < cache_.size() && cache_.UnitAt(i) == unit) return cache_[i];
  return nullptr;
}

TBuffer* TBufferedFile::Lookup(int32_t unit) {
  // A scan asks for the unit after the last one found: its neighbour in the
  // cache list is checked first. This only orders the search; whichever
  // step finds the unit, the result is the same.
  size_t i = finger_ + 1;
  if (i < cache_.size() && cache_.UnitAt(i) == unit) {
    finger_ = i;
    TBuffer* b = cache_[i];
    MoveToHead(b);
    return b;
  }
  // The recency probe, then the binary search.
  int32_t depth = ProbeDepth();
  for (TBuffer* b = head_; b != nullptr && depth > 0; b = b->next_, --depth) {
    if (b->unit_number_ == unit) {
      MoveToHead(b);
      return b;
    }
  }
  i = cache_.LowerBound(unit);
  if (i >= cache_.size() || cache_.UnitAt(i) != unit) return nullptr;
  finger_ = i;
  TBuffer* b = cache_[i];
  MoveToHead(b);
  return b;
}

// ---------------------------------------------------------------------------
// Obtaining buffers.

// A deferred buffer is filled from the disk image right after: its zero
// fill would be overwritten.
void TBufferedFile::ClearBuffer(TBuffer* buffer, int32_t index_number, bool load_follows) {
  buffer->load_follows_ = load_follows;
  try {
    buffer->Clear(index_number);
  } catch (...) {
    buffer->load_follows_ = false;
    throw;
  }
  buffer->load_follows_ = false;
}

TBuffer* TBufferedFile::TakeFreshBuffer(int32_t unit, int32_t index_number, bool defer) {
  std::unique_ptr<TBuffer> fresh = pool_.Pop();
  if (fresh == nullptr) fresh = NewBuffer();
  ClearBuffer(fresh.get(), index_number, defer);
  fresh->pin_count_ = 0;
  fresh->SetUnitNumber(unit);
  TBuffer* buffer = fresh.release();
  PushHead(buffer);
  if (defer) {
    buffer->pending_ = true;
  } else {
    InsertSorted(buffer);
  }
  return buffer;
}

[[gnu::always_inline]] inline TBuffer* TBufferedFile::FindVictim() const {
  for (TBuffer* b = tail_; b != nullptr; b = b->prev_) {
    if (b->dirty_ == 0 && b->pin_count_ == 0 && !b->pending_) return b;
  }
  return nullptr;
}

TBuffer* TBufferedFile::ObtainBuffer(int32_t unit, int32_t index_number, bool defer) {
  if (CacheCount() + static_cast<int32_t>(pending_.size()) < capacity_) {
    return TakeFreshBuffer(unit, index_number, defer);
  }
  // A limit that follows the file's size may have risen since the reset.
  const int32_t limit = MaxBufferCount();
  if (limit > capacity_) {
    capacity_ = limit;
    return TakeFreshBuffer(unit, index_number, defer);
  }
  TBuffer* victim = FindVictim();
  if (victim == nullptr && !owner_->InTransaction()) {
    FlushDirty();
    victim = FindVictim();
  }
  if (victim != nullptr) {
    RemoveFromCache(victim);
    MoveToHead(victim);
    victim->SetUnitNumber(unit);
    ClearBuffer(victim, index_number, defer);
    if (defer) {
      victim->pending_ = true;
    } else {
      InsertSorted(victim);
    }
    return victim;
  }
  // Every buffer is dirty or pinned and may not be written: grow.
  capacity_ += std::max(1, GrowBy());
  return TakeFreshBuffer(unit, index_number, defer);
}

void TBufferedFile::InsertPending() {
  // pending_ holds distinct units in processing order, which is monotonic:
  // put them in ascending order so that a scan appends.
  if (pending_.size() > 1 && pending_.front()->unit_number_ > pending_.back()->unit_number_) {
    std::reverse(pending_.begin(), pending_.end());
  }
  for (TBuffer* b : pending_) {
    b->pending_ = false;
    InsertSorted(b);
  }
  pending_.clear();
}

// ---------------------------------------------------------------------------
// GetBuffer and the disk read.

bool TBufferedFile::GetBuffer(TDataCursor* cursor, int32_t index_number, TBuffer*& buffer,
                              TReadDirection direction, bool read_ahead, int32_t unit) {
  buffer = nullptr;
  if (!cache_reset_) ResetCache();
  if (unit <= 0) FailCorrupt();
  if (unit == LastUnitNumber() + 1) {
    CheckAppend();
    TBuffer* appended = FindCached(unit);
    if (appended != nullptr) {
      // A stale copy beyond the old end (the file was emptied): reuse it.
      MoveToHead(appended);
      appended->Clear(index_number);
    } else {
      appended = ObtainBuffer(unit, index_number);
    }
    appended->Pin();
    ++stats_.gets;
    IncUnitCount();
    buffer = appended;
    return true;
  }

  if (TBuffer* hit = Lookup(unit)) {
    hit->Pin();
    ++stats_.gets;
    buffer = hit;
    return true;
  }

  if (!owner_->StrictChangeDetection() && owner_->CheckForChanges(cursor)) return false;

  int32_t count = 1;
  if (read_ahead && direction != TReadDirection::kNone) {
    count = std::min(ReadAheadCount(cursor, direction), LastUnitNumber() - unit + 1);
    if (direction == TReadDirection::kBackward) count = std::min(count, unit);
    count = std::max(count, 1);
  }
  TBuffer* read = ReadUnits(unit, count, direction, index_number);
  if (read == nullptr || read->UnitNumber() != unit) FailCorrupt();
  read->Pin();
  ++stats_.gets;
  buffer = read;
  return true;
}

TBuffer* TBufferedFile::ReadUnits(int32_t unit, int32_t count, TReadDirection direction,
                                  int32_t index_number) {
  const int32_t unit_size = UnitSize();
  if (unit_size <= 0) FailCorrupt();
  const int64_t length = static_cast<int64_t>(count) * unit_size;
  const bool backward = direction == TReadDirection::kBackward;
  const int32_t first_unit = backward ? unit - count + 1 : unit;
  const int64_t start = UnitOffset(first_unit);
  TReadWindow window(read_window_length_, read_window_start_, length, start);

  EnsureStaging(read_staging_, length);
  int64_t got = 0;
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, start);
    // The window is sized from the header's counts, which may claim more
    // than the file holds: the units that were read whole are delivered,
    // and a requested unit that was not is the corruption raised below.
    got = ReadBuffer(read_staging_.data(), length, /*allow_short=*/true);
  }
  ++stats_.read_calls;
  stats_.bytes_read += got;

  const int32_t whole = static_cast<int32_t>(got / unit_size);
  if (whole == 0) return nullptr;
  const int32_t last_read = first_unit + whole - 1;
  // Every whole unit read, ending with the requested one (forward: from the
  // last unit read down to it; backward: from the first unit read up to
  // it), so that it ends at the head of the recency list. New buffers join
  // the sorted cache list together at the end of the read (a descending
  // insert would shift the list on every unit).
  const int32_t from = backward ? first_unit : last_read;
  const int32_t to = backward ? std::min(last_read, unit) : unit;
  const int32_t step = backward ? 1 : -1;
  TBuffer* result = nullptr;
  pending_.clear();
  // One search tells whether any unit read is cached (a scan reads only new
  // ones); the per-unit search is needed only then.
  const size_t first_cached = cache_.LowerBound(first_unit);
  const bool any_cached = first_cached < cache_.size() && cache_.UnitAt(first_cached) <= last_read;
  try {
    for (int32_t u = from; backward ? u <= to : u >= to; u += step) {
      const uint8_t* image =
          read_staging_.data() + static_cast<int64_t>(u - first_unit) * unit_size;
      TBuffer* b = any_cached ? FindCached(u) : nullptr;
      if (b != nullptr) {
        if (b->dirty_ == 0 && b->pin_count_ == 0) {
          b->LoadFromDisk(image);
          ++stats_.disk_reads;
        }
        MoveToHead(b);
      } else {
        b = ObtainBuffer(u, index_number, /*defer=*/true);
        pending_.push_back(b);
        b->LoadFromDisk(image);
        ++stats_.disk_reads;
      }
      result = b;
    }
  } catch (...) {
    // A buffer whose load failed holds no valid image: back to the pool.
    if (!pending_.empty() && result != pending_.back()) {
      TBuffer* failed = pending_.back();
      pending_.pop_back();
      Unlink(failed);
      failed->pending_ = false;
      pool_.Push(std::unique_ptr<TBuffer>(failed));
    }
    InsertPending();
    throw;
  }
  InsertPending();
  return result;
}

void TBufferedFile::ReleaseBuffer(TBuffer* buffer) {
  if (buffer != nullptr) buffer->Unpin();
}

// ---------------------------------------------------------------------------
// Write-back and cache maintenance.

bool TBufferedFile::OverlapsReadWindow(const TBuffer* buffer) const {
  if (read_window_length_ <= 0) return false;
  const int64_t begin = UnitOffset(buffer->unit_number_);
  const int64_t end = begin + UnitSize();
  return begin < read_window_start_ + read_window_length_ && end > read_window_start_;
}

bool TBufferedFile::FlushDirty() {
  work_.clear();
  for (TBuffer* b : cache_) {
    if (b->dirty_ != 0 && b->pin_count_ == 0 && !OverlapsReadWindow(b)) work_.push_back(b);
  }
  if (work_.empty()) return false;
  const int32_t unit_size = UnitSize();
  size_t i = 0;
  while (i < work_.size()) {
    size_t j = i;
    while (j + 1 < work_.size() && work_[j + 1]->unit_number_ == work_[j]->unit_number_ + 1) ++j;
    const int64_t run = static_cast<int64_t>(j - i + 1);
    const int64_t bytes = run * unit_size;
    EnsureStaging(write_staging_, bytes);
    for (size_t k = i; k <= j; ++k) {
      work_[k]->SaveToDisk(write_staging_.data() + static_cast<int64_t>(k - i) * unit_size);
    }
    try {
      TFileLockGuard lock(*this);
      Seek(platform::TSeekOrigin::kBegin, UnitOffset(work_[i]->unit_number_));
      WriteBuffer(write_staging_.data(), bytes);
    } catch (...) {
      // Nothing of this run (or the runs after it) is known to be on disk.
      for (size_t k = i; k <= j; ++k) work_[k]->dirty_ = 1;
      work_.clear();
      throw;
    }
    owner_->MarkWritten();
    ++stats_.write_runs;
    i = j + 1;
  }
  work_.clear();
  return true;
}

void TBufferedFile::TrimCache() {
  const int32_t limit = MaxBufferCount();
  bool flushed = false;
  while (CacheCount() > limit) {
    TBuffer* victim = FindVictim();
    if (victim == nullptr) {
      // Uncommitted changes are never written to make room.
      if (flushed || owner_->InTransaction()) break;
      FlushDirty();
      flushed = true;
      continue;
    }
    RemoveFromCache(victim);
    Unlink(victim);
    pool_.Push(std::unique_ptr<TBuffer>(victim));
  }
  capacity_ = std::max(CacheCount(), limit);
}

void TBufferedFile::DropAll() {
  std::vector<TBuffer*> all;
  all.reserve(cache_.size());
  for (TBuffer* b : cache_) all.push_back(b);
  cache_.Clear();
  head_ = tail_ = nullptr;
  for (TBuffer* b : all) {
    b->prev_ = b->next_ = nullptr;
    b->in_recency_ = false;
    pool_.Push(std::unique_ptr<TBuffer>(b));
  }
}

// ---------------------------------------------------------------------------
// Default slots.

std::unique_ptr<TBuffer> TBufferedFile::NewBuffer() { return std::make_unique<TBuffer>(*this); }

void TBufferedFile::RaiseCorrupt() { RaiseTableError(CorruptErrorCode(), owner_->TableName()); }

void TBufferedFile::FailCorrupt() {
  RaiseCorrupt();
  // An override that returned: raise all the same.
  RaiseTableError(CorruptErrorCode(), owner_->TableName());
}

void TBufferedFile::CheckAppend() {
  const int64_t end = HeaderSize() + (static_cast<int64_t>(LastUnitNumber()) + 1) * UnitSize();
  if (end > owner_->EngineSettings().MaxFileSize()) {
    RaiseTableError(VARNEX_TABLEFULL, owner_->TableName());
  }
}

int32_t TBufferedFile::ReadAheadLimit() const { return 1; }

int32_t TBufferedFile::ReadAheadCount(TDataCursor* /*cursor*/, TReadDirection /*direction*/) {
  return 1;
}

void TBufferedFile::ResetCache() {
  stats_ = TCacheStatistics{};
  capacity_ = std::max(1, MaxBufferCount());
  // Room for twice the capacity: a scan slides the list by a read-ahead at
  // a time and re-centres it only rarely. A large capacity is reserved as
  // the cache fills (the list doubles on demand), so that opening a table
  // does not clear a list of entries that a small table never uses.
  constexpr size_t kFirstReserve = 64;
  cache_.Reserve(std::min(2 * static_cast<size_t>(capacity_), kFirstReserve));
  read_ahead_limit_ = std::max(1, ReadAheadLimit());
  cache_reset_ = true;
}

void TBufferedFile::EmptyFile() {
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, HeaderSize());
    WriteBuffer(nullptr, 0);
  }
  if (owner_->ForceBufferFlush()) FlushFile();
  owner_->MarkWritten();
}

int32_t TBufferedFile::UnitsOnDisk() {
  const int32_t unit_size = UnitSize();
  if (unit_size <= 0) return 0;
  const int64_t units = (GetFileSize() - HeaderSize()) / unit_size;
  return static_cast<int32_t>(std::clamp<int64_t>(units, 0, INT32_MAX));
}

int32_t TBufferedFile::BufferCountLimit(int32_t max_size, int32_t max_count, int32_t unit_size) {
  if (unit_size <= 0) return 1;
  return std::max(1, std::min(max_size / unit_size, max_count));
}

// ---------------------------------------------------------------------------
// Introspection.

std::vector<int32_t> TBufferedFile::CachedUnits() const {
  std::vector<int32_t> units;
  units.reserve(cache_.size());
  for (TBuffer* b : cache_) units.push_back(b->UnitNumber());
  return units;
}

std::vector<int32_t> TBufferedFile::RecencyOrder() const {
  std::vector<int32_t> units;
  for (TBuffer* b = head_; b != nullptr; b = b->next_) units.push_back(b->UnitNumber());
  return units;
}

std::string TBufferedFile::CheckCache() const {
  std::ostringstream out;
  // 1. Sorted, no duplicates; recency list holds the same buffers.
  for (size_t i = 0; i < cache_.size(); ++i) {
    const TBuffer* b = cache_[i];
    if (cache_.UnitAt(i) != b->UnitNumber()) {
      out << "unit " << b->UnitNumber() << " listed as " << cache_.UnitAt(i) << "; ";
    }
    if (i > 0 && cache_.UnitAt(i - 1) >= cache_.UnitAt(i)) {
      out << "cache list not sorted at index " << i << "; ";
    }
    // 2. Unit numbers and owner.
    if (b->UnitNumber() < 1) out << "unit number " << b->UnitNumber() << " cached; ";
    if (&b->File() != this) out << "buffer of another file cached; ";
    if (!b->in_recency_) out << "unit " << b->UnitNumber() << " not in the recency list; ";
  }
  size_t recency = 0;
  const TBuffer* previous = nullptr;
  for (const TBuffer* b = head_; b != nullptr; b = b->next_) {
    if (b->prev_ != previous) out << "recency links broken at unit " << b->UnitNumber() << "; ";
    previous = b;
    if (++recency > cache_.size()) {
      out << "recency list longer than the cache list; ";
      break;
    }
    if (FindCached(b->UnitNumber()) != b) {
      out << "unit " << b->UnitNumber() << " in the recency list but not cached; ";
    }
  }
  if (tail_ != previous) out << "recency tail wrong; ";
  if (recency != cache_.size()) out << "recency list and cache list differ in length; ";
  // 3. Capacity.
  if (CacheCount() > capacity_) out << "cache holds more buffers than its capacity; ";
  // 5. Read window only during a read (this check runs outside reads).
  if (read_window_length_ != 0) out << "read window set outside a read; ";
  return out.str();
}

}  // namespace varnex
