// TPageContent: one index page decoded into fixed-width entries. TPage (the
// cache buffer, page.h) is built on it; the tree code works on this class.
//
// Page layout (index_format.h, docs/file-formats.md "Index file"):
//   0 kind | 1 entry count u16 | 3 previous page u32 | 7 next page u32
//   11 used bytes u16 | 13 entries (kinds 0-3) or raw parameter bytes (kind 4)
// Entry encodings, packed in page order:
//   interior            key[L] + child u32 + subtree count u32 (absent: no-counts)
//   leaf, kind 0 none   key[L] + record u32
//   leaf, kind 1 dup    d + key[d..L) + record u32
//   leaf, kind 2 trail  t + stored key + record u32
//   leaf, kind 3 full   d + t + stored middle + record u32
//
// In memory every entry is a record of L + 10 bytes:
//   key[L] | pointer u32 | subtree count u32 | d u8 | t u8
//
// Invariants:
//  1. Entries are numbered 1..Count(); position 0 means "before entry 1".
//  2. d and t of every entry are current: d is the shared prefix with the
//     previous entry's key (0 for entry 1 and on uncompressed pages), capped
//     at 254; t is the trailing zero count of the compression rules (0 when
//     the kind does not drop trailing bytes), capped at 254. Every mutator
//     recomputes the entries it touches and their successor.
//  3. UsedBytes() is the encoded size of all entries of the page; it goes to
//     disk for compressed leaves only (0 otherwise).
//  4. Decode accepts only images that Encode could have written from a
//     consistent page; anything else raises 8965 and never reads outside
//     the page image.
//  5. Modified() is set by every mutator; the owner of the buffer turns it
//     into the cache's dirty flag.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/index/index_descriptor.h"
#include "engine/index/index_format.h"

namespace varnex {

class TIndexKeyComparator;

enum class TPageKind : uint8_t {
  kRootInterior = 0,
  kInterior = 1,
  kLeaf = 2,
  kRootLeaf = 3,
  kParameter = 4,
};

// The key parameters a page takes from its index's descriptor.
struct TPageFormat {
  uint32_t page_size = 0;
  uint16_t key_length = 0;
  bool unique = false;
  bool no_counts = false;
  TCompressionKind compression = TCompressionKind::kNone;

  static TPageFormat ForIndex(uint32_t page_size, const TIndexDescriptor& descriptor);
  static TPageFormat ForParameters(uint32_t page_size);
};

class TPageContent {
 public:
  TPageContent() = default;

  // Clears the header and entries and takes the key parameters.
  void Init(const TPageFormat& format);
  const TPageFormat& Format() const { return format_; }

  // Reads a page image of PageSize() bytes; raises 8965 naming the table
  // when the image is inconsistent.
  void Decode(const uint8_t* image, const std::string& table);
  // Writes a page image of PageSize() bytes (unused bytes zero).
  void Encode(uint8_t* image) const;

  TPageKind Kind() const { return kind_; }
  void SetKind(TPageKind kind);
  bool IsLeaf() const { return kind_ == TPageKind::kLeaf || kind_ == TPageKind::kRootLeaf; }
  bool IsRoot() const { return kind_ == TPageKind::kRootInterior || kind_ == TPageKind::kRootLeaf; }
  bool IsCompressedLeaf() const { return IsLeaf() && format_.compression != TCompressionKind::kNone; }

  uint32_t Count() const { return count_; }
  uint32_t Previous() const { return previous_; }
  uint32_t Next() const { return next_; }
  void SetPrevious(uint32_t page);
  void SetNext(uint32_t page);
  uint32_t UsedBytes() const { return used_bytes_; }
  uint16_t KeyLength() const { return format_.key_length; }
  uint32_t PageSize() const { return format_.page_size; }
  // Bytes available for entries: page size - 13.
  uint32_t EntryArea() const { return format_.page_size - index::kPageHeaderSize; }

  // Entry access, 1 <= i <= Count().
  const uint8_t* Key(uint32_t i) const { return Entry(i); }
  uint32_t Pointer(uint32_t i) const { return LoadU32(Entry(i) + format_.key_length); }
  uint32_t EntryCount(uint32_t i) const { return LoadU32(Entry(i) + format_.key_length + 4); }
  uint8_t Leading(uint32_t i) const { return Entry(i)[format_.key_length + 8]; }
  uint8_t Trailing(uint32_t i) const { return Entry(i)[format_.key_length + 9]; }
  void SetKey(uint32_t i, const uint8_t* key);
  void SetPointer(uint32_t i, uint32_t pointer);
  void SetEntryCount(uint32_t i, uint32_t count);

  // Inserts a new entry at position + 1 (position 0 makes it entry 1).
  void InsertAfter(uint32_t position, const uint8_t* key, uint32_t pointer, uint32_t count);
  // Removes entry i; its successor moves to position i.
  void DeleteAt(uint32_t i);
  // Moves the last n entries of this page to the front of target.
  void MoveTailTo(TPageContent& target, uint32_t n);
  // Moves the first n entries of this page to the end of target.
  void MoveHeadTo(TPageContent& target, uint32_t n);
  // Removes every entry.
  void ClearEntries();

  // Encoded size of entry i.
  uint32_t EntrySize(uint32_t i) const;
  void RecomputeUsedBytes();
  // Largest entry count of an interior or uncompressed leaf page.
  uint32_t MaxEntries() const;
  bool Overfull() const;
  // Sum of the entry counts (interior), or the entry count (leaf).
  uint64_t SubtreeTotal() const;
  // Sum of the counts of the entries before entry i (interior), or i - 1.
  uint64_t CountBefore(uint32_t i) const;

  // Position of the greatest entry <= key, 0 when key is below every entry.
  uint32_t Search(const uint8_t* key, const TIndexKeyComparator& comparator) const;

  // Raw bytes of a parameter page (PageSize() - 13 of them).
  uint8_t* ParameterBytes() { return parameters_.data(); }
  const uint8_t* ParameterBytes() const { return parameters_.data(); }

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  size_t Stride() const { return size_t{format_.key_length} + 10; }
  uint8_t* Entry(uint32_t i) { return entries_.data() + (i - 1) * Stride(); }
  const uint8_t* Entry(uint32_t i) const { return entries_.data() + (i - 1) * Stride(); }
  static uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  // Recomputes d and t of entry i (when it exists) and adjusts UsedBytes.
  void Refresh(uint32_t i);
  uint32_t ComputeTrailing(const uint8_t* key, uint32_t d) const;
  bool DropsLeading() const;
  bool DropsTrailing() const;

  TPageFormat format_;
  TPageKind kind_ = TPageKind::kRootInterior;
  uint32_t count_ = 0;
  uint32_t previous_ = 0;
  uint32_t next_ = 0;
  uint32_t used_bytes_ = 0;
  std::vector<uint8_t> entries_;
  std::vector<uint8_t> parameters_;
  bool modified_ = false;
};

}  // namespace varnex
