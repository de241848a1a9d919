// TBufferList: the cache list of a TBufferedFile, the cached buffers sorted
// by unit number (internal to the file module).
//
// A sorted array of (unit number, buffer) entries with free room at both
// ends: inserting or erasing moves only the shorter side, and when one end
// runs out of room the contents are re-centred once (amortised O(1)). A
// sequential scan, which drops the lowest unit and adds the highest, so
// costs O(1) per unit. Lookups are binary searches over the unit numbers
// kept beside the pointers (no pointer chasing). A buffer's unit number must
// not change while it is in the list; the file renumbers only buffers it
// has taken out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/file/buffer.h"

namespace varnex {

class TBufferList {
 public:
  struct TEntry {
    int32_t unit;
    TBuffer* buffer;
  };

  // Iterates over the buffers in unit order.
  class TIterator {
   public:
    explicit TIterator(const TEntry* at) : at_(at) {}
    TBuffer* operator*() const { return at_->buffer; }
    TIterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const TIterator& other) const { return at_ != other.at_; }

   private:
    const TEntry* at_;
  };

  size_t size() const { return end_ - begin_; }
  bool empty() const { return end_ == begin_; }
  TBuffer* operator[](size_t i) const { return store_[begin_ + i].buffer; }
  int32_t UnitAt(size_t i) const { return store_[begin_ + i].unit; }
  TIterator begin() const { return TIterator(store_.data() + begin_); }
  TIterator end() const { return TIterator(store_.data() + end_); }
  int32_t BackUnit() const { return store_[end_ - 1].unit; }

  // First index whose unit number is >= unit.
  size_t LowerBound(int32_t unit) const {
    const TEntry* base = store_.data() + begin_;
    size_t lo = 0;
    size_t hi = size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (base[mid].unit < unit) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  void Insert(size_t i, TBuffer* buffer) {
    const size_t n = size();
    if (i == n && end_ < store_.size()) {  // append, the common case of a scan
      store_[end_++] = TEntry{buffer->UnitNumber(), buffer};
      return;
    }
    const bool front = i <= n / 2;
    if ((front && begin_ == 0) || (!front && end_ == store_.size())) Recentre(n + 1);
    TEntry* data = store_.data();
    if (front) {
      std::memmove(data + begin_ - 1, data + begin_, i * sizeof(TEntry));
      --begin_;
    } else {
      std::memmove(data + begin_ + i + 1, data + begin_ + i, (n - i) * sizeof(TEntry));
      ++end_;
    }
    store_[begin_ + i] = TEntry{buffer->UnitNumber(), buffer};
  }

  void Erase(size_t i) {
    if (i == 0) {  // the lowest unit, the common victim of a scan
      ++begin_;
      return;
    }
    const size_t n = size();
    TEntry* data = store_.data();
    if (i < n / 2) {
      std::memmove(data + begin_ + 1, data + begin_, i * sizeof(TEntry));
      ++begin_;
    } else {
      std::memmove(data + begin_ + i, data + begin_ + i + 1, (n - i - 1) * sizeof(TEntry));
      --end_;
    }
  }

  void Clear() { begin_ = end_ = store_.size() / 2; }

  // Makes room for `count` entries.
  void Reserve(size_t count) {
    if (store_.size() < 2 * count + 2) Recentre(count);
  }

 private:
  // Centres the contents in a store of at least about twice `needed`
  // entries, growing it when it is smaller.
  void Recentre(size_t needed) {
    const size_t n = size();
    const size_t want = std::max<size_t>(16, 2 * std::max(needed, n) + 2);
    if (store_.size() < want) {
      std::vector<TEntry> fresh(want);
      const size_t start = (want - n) / 2;
      std::copy(store_.begin() + static_cast<std::ptrdiff_t>(begin_),
                store_.begin() + static_cast<std::ptrdiff_t>(end_),
                fresh.begin() + static_cast<std::ptrdiff_t>(start));
      store_.swap(fresh);
      begin_ = start;
    } else {
      const size_t start = (store_.size() - n) / 2;
      std::memmove(store_.data() + start, store_.data() + begin_, n * sizeof(TEntry));
      begin_ = start;
    }
    end_ = begin_ + n;
  }

  std::vector<TEntry> store_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace varnex
