// Decoded index page: entry storage, leaf compression codec, capacity.
#include "engine/index/page_content.h"

#include <algorithm>
#include <functional>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/index/index_key_comparator.h"

namespace varnex {

using namespace index;

// Holds an index page as an array of fixed-width records, each the key length plus 10 bytes, and
// converts it to and from the packed page image. Decode unpacks each entry into its record. It
// copies the shared prefix from the previous record and leaves the dropped trailing zeros as zero.
// Encode packs the records back using the d and t kept in each one. Every mutator keeps count_,
// used_bytes_ and the d and t of each touched entry current through Refresh, so UsedBytes and
// Overfull give the encoded size without re-encoding. Init must set the format before entries are
// used.
TPageFormat TPageFormat::ForIndex(uint32_t page_size, const TIndexDescriptor& descriptor) {
  TPageFormat f;
  f.page_size = page_size;
  f.key_length = descriptor.key_length;
  f.unique = descriptor.unique;
  f.no_counts = descriptor.no_counts;
  // Compression codes above 3 are read as no compression, so an unknown code never selects a
  // codec.
  f.compression = descriptor.compression <= 3 ? descriptor.Compression() : TCompressionKind::kNone;
  return f;
}

// Only the page size is set. The key length stays 0, unique and no-counts stay off, and
// compression is none.
TPageFormat TPageFormat::ForParameters(uint32_t page_size) {
  TPageFormat f;
  f.page_size = page_size;
  return f;
}

void TPageContent::Init(const TPageFormat& format) {
  format_ = format;
  // The kind resets to root interior, which is not a leaf, so compression has no effect until
  // SetKind or Decode sets a leaf kind.
  kind_ = TPageKind::kRootInterior;
  count_ = 0;
  previous_ = 0;
  next_ = 0;
  used_bytes_ = 0;
  entries_.clear();
  // Only parameter pages hold raw bytes; they are sized when a page becomes
  // one (SetKind, Decode).
  parameters_.clear();
  modified_ = false;
}

// The prefix shared with the previous key is dropped only on leaves with duplicate or full
// compression. Interior entries are always stored whole.
bool TPageContent::DropsLeading() const {
  return IsLeaf() && (format_.compression == TCompressionKind::kDuplicate ||
                      format_.compression == TCompressionKind::kFull);
}

bool TPageContent::DropsTrailing() const {
  return IsLeaf() && (format_.compression == TCompressionKind::kTrailing ||
                      format_.compression == TCompressionKind::kFull);
}

void TPageContent::SetKind(TPageKind kind) {
  const bool was_leaf = IsLeaf();
  kind_ = kind;
  modified_ = true;
  // The parameter area is the page size minus the header, or 0 when the page is no larger than the
  // header.
  const size_t area = format_.page_size > kPageHeaderSize ? format_.page_size - kPageHeaderSize : 0;
  if (kind == TPageKind::kParameter && parameters_.size() != area) parameters_.assign(area, 0);
  // Moving between leaf and interior changes which entries use d and t. All d and t are zeroed so
  // EntrySize gives uncompressed sizes, the total is recomputed, and then each Refresh sets the
  // real d and t and adjusts the total by the difference.
  if (was_leaf != IsLeaf()) {
    for (uint32_t i = 1; i <= count_; ++i) {
      Entry(i)[format_.key_length + 8] = 0;
      Entry(i)[format_.key_length + 9] = 0;
    }
    RecomputeUsedBytes();
    for (uint32_t i = 1; i <= count_; ++i) Refresh(i);
  }
}

void TPageContent::SetPrevious(uint32_t page) {
  previous_ = page;
  modified_ = true;
}

void TPageContent::SetNext(uint32_t page) {
  next_ = page;
  modified_ = true;
}

// Example, key length 20 on a full-compression leaf: d 5 and t 3 give 20 - 5 - 3 + 4 + 2 = 18
// bytes, where the extra 2 are the stored d and t bytes. An interior entry with counts takes 20 +
// 4 + 4 = 28.
uint32_t TPageContent::EntrySize(uint32_t i) const {
  const uint32_t l = format_.key_length;
  if (!IsLeaf()) return l + kPointerSize + (format_.no_counts ? 0 : kCountSize);
  switch (format_.compression) {
    case TCompressionKind::kNone:
      return l + kPointerSize;
    case TCompressionKind::kDuplicate:
      return l - Leading(i) + kPointerSize + 1;
    case TCompressionKind::kTrailing:
      return l - Trailing(i) + kPointerSize + 1;
    case TCompressionKind::kFull:
      return l - Leading(i) - Trailing(i) + kPointerSize + 2;
  }
  // Reached only for a compression value outside the four named kinds.
  return l + kPointerSize;
}

void TPageContent::RecomputeUsedBytes() {
  uint32_t used = 0;
  for (uint32_t i = 1; i <= count_; ++i) used += EntrySize(i);
  used_bytes_ = used;
}

// Counts zero bytes at the end of the key, capped at kMaxCompressCount, and never reaches into the
// first d bytes. On non-unique indexes the last kRecordIdSuffixSize bytes are left out of the scan
// and always stored. A key too short to hold d bytes, the suffix and one more byte gets 0.
uint32_t TPageContent::ComputeTrailing(const uint8_t* key, uint32_t d) const {
  const uint32_t l = format_.key_length;
  uint32_t end;  // zeros are counted backwards from end - 1 down to d
  if (format_.unique) {
    end = l;
  } else {
    if (l < d + kRecordIdSuffixSize + 1) return 0;
    end = l - kRecordIdSuffixSize;
  }
  uint32_t t = 0;
  while (t < kMaxCompressCount && end - t > d && key[end - t - 1] == 0) ++t;
  return t;
}

// An index outside 1..Count() is ignored, so mutators can refresh i + 1 after the last entry
// without a check.
void TPageContent::Refresh(uint32_t i) {
  if (i < 1 || i > count_) return;
  // The old size is taken before d and t change, so the total is adjusted by the difference.
  const uint32_t old_size = EntrySize(i);
  uint8_t* e = Entry(i);
  const uint32_t l = format_.key_length;
  uint32_t d = 0;
  // Entry 1 has no predecessor and keeps d 0. The comparison uses the previous record's full key,
  // which is held uncompressed in memory.
  if (DropsLeading() && i > 1) {
    const uint8_t* prev = Entry(i - 1);
    const uint32_t limit = std::min<uint32_t>(l, kMaxCompressCount);
    while (d < limit && prev[d] == e[d]) ++d;
  }
  uint32_t t = 0;
  // Under full compression the trailing scan stops at d, so the dropped prefix and the dropped
  // tail never overlap. Trailing-only compression scans down to byte 0.
  if (DropsTrailing()) t = ComputeTrailing(e, format_.compression == TCompressionKind::kFull ? d : 0);
  e[l + 8] = static_cast<uint8_t>(d);
  e[l + 9] = static_cast<uint8_t>(t);
  used_bytes_ = used_bytes_ - old_size + EntrySize(i);
}

void TPageContent::SetKey(uint32_t i, const uint8_t* key) {
  // memmove allows key to point into this page's own entries.
  std::memmove(Entry(i), key, format_.key_length);
  Refresh(i);
  // The next entry's shared prefix depends on this key, so that entry is refreshed as well.
  Refresh(i + 1);
  modified_ = true;
}

void TPageContent::SetPointer(uint32_t i, uint32_t pointer) {
  // The pointer does not change d, t or the encoded size, so no Refresh is needed.
  StoreU32(Entry(i) + format_.key_length, pointer);
  modified_ = true;
}

void TPageContent::SetEntryCount(uint32_t i, uint32_t count) {
  // On no-counts indexes the count is stored as 0.
  StoreU32(Entry(i) + format_.key_length + 4, format_.no_counts ? 0 : count);
  modified_ = true;
}

void TPageContent::InsertAfter(uint32_t position, const uint8_t* key, uint32_t pointer,
                               uint32_t count) {
  const size_t stride = Stride();
  // The key may live in this page's own storage; copy it before moving.
  const std::less<const uint8_t*> below;
  std::vector<uint8_t> own_key;
  if (!below(key, entries_.data()) && below(key, entries_.data() + entries_.size())) {
    own_key.assign(key, key + format_.key_length);
    key = own_key.data();
  }
  // Position p is byte offset p * stride, so the new record becomes entry p + 1.
  const auto at = static_cast<std::ptrdiff_t>(position * stride);
  entries_.insert(entries_.begin() + at, stride, uint8_t{0});
  uint8_t* record = entries_.data() + at;
  std::memcpy(record, key, format_.key_length);
  StoreU32(record + format_.key_length, pointer);
  StoreU32(record + format_.key_length + 4, format_.no_counts ? 0 : count);
  ++count_;
  // The new entry is first counted with d and t of 0. Refresh then replaces that with its
  // compressed size, and the following entry is refreshed because its predecessor changed.
  used_bytes_ += EntrySize(position + 1);
  Refresh(position + 1);
  Refresh(position + 2);
  modified_ = true;
}

void TPageContent::DeleteAt(uint32_t i) {
  const size_t stride = Stride();
  // The size is subtracted while i still names the doomed entry. Afterwards Refresh(i) recomputes
  // the successor, now at i, against its new predecessor.
  used_bytes_ -= EntrySize(i);
  auto first = entries_.begin() + static_cast<std::ptrdiff_t>((i - 1) * stride);
  entries_.erase(first, first + static_cast<std::ptrdiff_t>(stride));
  --count_;
  Refresh(i);
  modified_ = true;
}

void TPageContent::MoveTailTo(TPageContent& target, uint32_t n) {
  if (n == 0) return;
  const size_t stride = Stride();
  // Example: with 10 entries and n 3, first is 8, and entries 8..10 move.
  const uint32_t first = count_ - n + 1;
  uint32_t moved_bytes = 0;
  for (uint32_t i = first; i <= count_; ++i) moved_bytes += EntrySize(i);
  auto from = entries_.begin() + static_cast<std::ptrdiff_t>((first - 1) * stride);
  target.entries_.insert(target.entries_.begin(), from, entries_.end());
  entries_.erase(from, entries_.end());
  count_ -= n;
  used_bytes_ -= moved_bytes;
  target.count_ += n;
  target.used_bytes_ += moved_bytes;
  // Target's new entry 1 loses its prefix, and target's old first entry, now at n + 1, gains a
  // predecessor. The source's remaining last entry had no successor to fix.
  target.Refresh(1);
  target.Refresh(n + 1);
  modified_ = true;
  target.modified_ = true;
}

void TPageContent::MoveHeadTo(TPageContent& target, uint32_t n) {
  if (n == 0) return;
  const size_t stride = Stride();
  uint32_t moved_bytes = 0;
  for (uint32_t i = 1; i <= n; ++i) moved_bytes += EntrySize(i);
  auto to = entries_.begin() + static_cast<std::ptrdiff_t>(n * stride);
  const uint32_t old_target_count = target.count_;
  target.entries_.insert(target.entries_.end(), entries_.begin(), to);
  entries_.erase(entries_.begin(), to);
  count_ -= n;
  used_bytes_ -= moved_bytes;
  target.count_ += n;
  target.used_bytes_ += moved_bytes;
  // The first moved entry now follows target's old last entry, and this page's new entry 1 loses
  // its predecessor. Other moved entries keep their neighbours and their d and t.
  target.Refresh(old_target_count + 1);
  Refresh(1);
  modified_ = true;
  target.modified_ = true;
}

void TPageContent::ClearEntries() {
  entries_.clear();
  count_ = 0;
  used_bytes_ = 0;
  modified_ = true;
}

// Entries are counted at uncompressed size. Example, page size 1024 and key length 20: 1011 bytes
// hold 36 interior entries with counts (28 each) or 42 leaf entries (24 each).
uint32_t TPageContent::MaxEntries() const {
  const uint32_t l = format_.key_length;
  if (!IsLeaf() && !format_.no_counts) return EntryArea() / (l + kPointerSize + kCountSize);
  return EntryArea() / (l + kPointerSize);
}

bool TPageContent::Overfull() const {
  // Entry sizes vary on compressed leaves, so those are judged by encoded bytes and all other
  // pages by entry count.
  if (IsCompressedLeaf()) return used_bytes_ > EntryArea();
  return count_ > MaxEntries();
}

uint64_t TPageContent::SubtreeTotal() const {
  if (IsLeaf()) return count_;
  uint64_t total = 0;
  for (uint32_t i = 1; i <= count_; ++i) total += EntryCount(i);
  return total;
}

uint64_t TPageContent::CountBefore(uint32_t i) const {
  if (IsLeaf()) return i > 0 ? i - 1 : 0;
  uint64_t total = 0;
  for (uint32_t j = 1; j < i && j <= count_; ++j) total += EntryCount(j);
  return total;
}

// found tracks the last entry seen below key, and an equal entry returns at once. high cannot wrap
// because mid is at least 1. Example, keys 10, 20, 30: key 25 gives 2, key 5 gives 0, key 30 gives
// 3.
uint32_t TPageContent::Search(const uint8_t* key, const TIndexKeyComparator& comparator) const {
  uint32_t low = 1;
  uint32_t high = count_;
  uint32_t found = 0;
  while (low <= high) {
    const uint32_t mid = (low + high) / 2;
    const int c = comparator.Compare(Entry(mid), key, format_.key_length);
    if (c < 0) {
      found = mid;
      low = mid + 1;
    } else if (c == 0) {
      return mid;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

void TPageContent::Decode(const uint8_t* image, const std::string& table) {
  const uint32_t page_size = format_.page_size;
  const uint8_t raw_kind = image[kPageKind];
  // Kinds above parameter are rejected before the cast, so kind_ always holds a named kind.
  if (raw_kind > static_cast<uint8_t>(TPageKind::kParameter)) RaiseTableError(VARNEX_INDEXCORRUPT, table);
  kind_ = static_cast<TPageKind>(raw_kind);
  count_ = DecodeFixed16(image + kPageCount);
  previous_ = DecodeFixed32(image + kPagePrevious);
  next_ = DecodeFixed32(image + kPageNext);
  modified_ = false;
  entries_.clear();
  used_bytes_ = 0;
  if (kind_ == TPageKind::kParameter) {
    // A parameter page keeps every byte after the header raw and decodes no entries.
    parameters_.assign(image + kPageHeaderSize, image + page_size);
    return;
  }
  const uint32_t l = format_.key_length;
  // Entries need a nonzero key length, so a count with key length 0 marks the image inconsistent.
  if (count_ > 0 && l == 0) RaiseTableError(VARNEX_INDEXCORRUPT, table);
  const size_t stride = Stride();
  entries_.assign(count_ * stride, 0);
  uint32_t offset = kPageHeaderSize;
  // need checks each read against the page end before it happens, so a damaged count or size
  // raises instead of reading past the image.
  auto need = [&](uint32_t bytes) {
    if (offset + bytes > page_size) RaiseTableError(VARNEX_INDEXCORRUPT, table);
  };
  const bool leaf = IsLeaf();
  // Interior entries are never compressed, whatever the descriptor says.
  const TCompressionKind kind = leaf ? format_.compression : TCompressionKind::kNone;
  const uint32_t max_count = std::min<uint32_t>(l, kMaxCompressCount);
  for (uint32_t i = 1; i <= count_; ++i) {
    uint8_t* e = Entry(i);
    const uint8_t* prev = i > 1 ? Entry(i - 1) : nullptr;
    uint32_t d = 0;
    uint32_t t = 0;
    if (!leaf) {
      const uint32_t size = l + kPointerSize + (format_.no_counts ? 0 : kCountSize);
      need(size);
      std::memcpy(e, image + offset, l);
      StoreU32(e + l, DecodeFixed32(image + offset + l));
      if (!format_.no_counts) StoreU32(e + l + 4, DecodeFixed32(image + offset + l + 4));
      offset += size;
      continue;
    }
    switch (kind) {
      case TCompressionKind::kNone:
        need(l + kPointerSize);
        std::memcpy(e, image + offset, l);
        offset += l;
        break;
      case TCompressionKind::kDuplicate:
        need(1);
        // Entry 1 still has its d byte skipped, but d is taken as 0 because there is no
        // predecessor.
        d = i > 1 ? image[offset] : 0;
        if (d > max_count) RaiseTableError(VARNEX_INDEXCORRUPT, table);
        ++offset;
        // l - d cannot wrap because d was checked against max_count, which is at most l.
        need(l - d + kPointerSize);
        if (d > 0) std::memcpy(e, prev, d);
        std::memcpy(e + d, image + offset, l - d);
        offset += l - d;
        break;
      case TCompressionKind::kTrailing:
      case TCompressionKind::kFull: {
        const bool full = kind == TCompressionKind::kFull;
        need(full ? 2 : 1);
        if (full) {
          d = image[offset++];
          if (i == 1) d = 0;  // entry 1 has no predecessor; its d is ignored
        }
        t = image[offset++];
        // These checks run before the subtraction, so middle = l - d - t cannot wrap.
        if (d > max_count || t > kMaxCompressCount || d + t > l) RaiseTableError(VARNEX_INDEXCORRUPT, table);
        const uint32_t middle = l - d - t;
        need(middle + kPointerSize);
        if (d > 0) std::memcpy(e, prev, d);
        if (format_.unique) {
          std::memcpy(e + d, image + offset, middle);
        } else if (l < d + kRecordIdSuffixSize + 1) {
          if (t != 0) RaiseTableError(VARNEX_INDEXCORRUPT, table);
          std::memcpy(e + d, image + offset, middle);
        } else {
          // The head goes to key[d, d + head) and the suffix to the last kRecordIdSuffixSize
          // bytes. The t dropped zeros between them stay zero from the cleared record.
          if (d + t + kRecordIdSuffixSize > l) RaiseTableError(VARNEX_INDEXCORRUPT, table);
          const uint32_t head = middle - kRecordIdSuffixSize;
          std::memcpy(e + d, image + offset, head);
          std::memcpy(e + l - kRecordIdSuffixSize, image + offset + head, kRecordIdSuffixSize);
        }
        offset += middle;
        break;
      }
    }
    StoreU32(e + l, DecodeFixed32(image + offset));
    offset += kPointerSize;
    // d and t are kept as read, so EntrySize equals the bytes consumed and Encode writes the same
    // layout.
    e[l + 8] = static_cast<uint8_t>(d);
    e[l + 9] = static_cast<uint8_t>(t);
  }
  // The total comes from the bytes actually consumed. The used-bytes field in the header is not
  // read.
  used_bytes_ = offset - kPageHeaderSize;
}

void TPageContent::Encode(uint8_t* image) const {
  const uint32_t page_size = format_.page_size;
  // Zero-filling first leaves unused bytes as 0, and leaves the used-bytes field 0 on pages other
  // than compressed leaves.
  std::memset(image, 0, page_size);
  image[kPageKind] = static_cast<uint8_t>(kind_);
  EncodeFixed16(image + kPageCount, static_cast<uint16_t>(count_));
  EncodeFixed32(image + kPagePrevious, previous_);
  EncodeFixed32(image + kPageNext, next_);
  if (kind_ == TPageKind::kParameter) {
    std::memcpy(image + kPageHeaderSize, parameters_.data(),
                std::min<size_t>(parameters_.size(), page_size - kPageHeaderSize));
    return;
  }
  if (IsCompressedLeaf()) EncodeFixed16(image + kPageUsedBytes, static_cast<uint16_t>(used_bytes_));
  const uint32_t l = format_.key_length;
  const bool leaf = IsLeaf();
  const TCompressionKind kind = leaf ? format_.compression : TCompressionKind::kNone;
  uint8_t* out = image + kPageHeaderSize;
  uint8_t* const end = image + page_size;
  for (uint32_t i = 1; i <= count_; ++i) {
    const uint8_t* e = Entry(i);
    const uint32_t size = EntrySize(i);
    if (out + size > end) break;  // an overfull page is split before it is written
    if (!leaf) {
      std::memcpy(out, e, l);
      EncodeFixed32(out + l, Pointer(i));
      if (!format_.no_counts) EncodeFixed32(out + l + 4, EntryCount(i));
      out += size;
      continue;
    }
    const uint32_t d = e[l + 8];
    const uint32_t t = e[l + 9];
    switch (kind) {
      case TCompressionKind::kNone:
        std::memcpy(out, e, l);
        out += l;
        break;
      case TCompressionKind::kDuplicate:
        *out++ = static_cast<uint8_t>(d);
        std::memcpy(out, e + d, l - d);
        out += l - d;
        break;
      case TCompressionKind::kTrailing:
      case TCompressionKind::kFull: {
        if (kind == TCompressionKind::kFull) *out++ = static_cast<uint8_t>(d);
        *out++ = static_cast<uint8_t>(t);
        const uint32_t middle = l - d - t;
        // Mirrors Decode: unique keys and short non-unique keys store the middle whole. Otherwise
        // the head is written first, then the record id suffix, skipping the t zeros between them.
        if (format_.unique || l < d + kRecordIdSuffixSize + 1) {
          std::memcpy(out, e + d, middle);
        } else {
          const uint32_t head = middle - kRecordIdSuffixSize;
          std::memcpy(out, e + d, head);
          std::memcpy(out + head, e + l - kRecordIdSuffixSize, kRecordIdSuffixSize);
        }
        out += middle;
        break;
      }
    }
    EncodeFixed32(out, Pointer(i));
    out += kPointerSize;
  }
}

}  // namespace varnex
