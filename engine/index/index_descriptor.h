// One index descriptor: the 768-byte definition of an index in the
// descriptor block of the index file.
//
// Layout (index_format.h, docs/file-formats.md "Index file"):
//   0 name text(60) | 61 key length u16 | 126 descending | 127 case-insensitive
//   128 unique | 129 compression | 130 key field count | 131 descending[128]
//   259 key field numbers i16[128] | 515 no-counts | rest zero
//
// Invariants:
//  1. Encode writes all 768 bytes; unused bytes are zero.
//  2. Decode never reads outside the 768 bytes; flags are taken as 0/1 and a
//     compression byte above 3 is kept as read (the header check rejects it).
//  3. Decode(Encode(d)) == d for every d whose name fits text(60).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/index/index_format.h"
#include "varnex/definition_types.h"

namespace varnex {

struct TIndexDescriptor {
  std::string name;
  uint16_t key_length = 0;
  bool descending = false;
  bool case_insensitive = false;
  bool unique = false;
  uint8_t compression = 0;  // a TCompressionKind value when valid
  uint8_t field_count = 0;
  std::array<uint8_t, index::kMaxKeyFields> field_descending{};
  std::array<int16_t, index::kMaxKeyFields> field_numbers{};
  bool no_counts = false;

  TCompressionKind Compression() const { return static_cast<TCompressionKind>(compression); }
  bool operator==(const TIndexDescriptor&) const = default;
};

TIndexDescriptor DecodeIndexDescriptor(const uint8_t* p);
void EncodeIndexDescriptor(const TIndexDescriptor& descriptor, uint8_t* p);

// Slot 0 when no primary index was defined: keyed on the record identifier.
TIndexDescriptor DefaultPrimaryDescriptor();
// Slot 31: the text index "Sys Text" with no text-indexed fields.
TIndexDescriptor DefaultTextDescriptor();
// True when slot 0 still holds the default primary index.
bool IsDefaultPrimary(const TIndexDescriptor& descriptor);

// Number of entries of the key field list before its first 0.
int KeyFieldListLength(const TIndexDescriptor& descriptor);
// Where the stored key field list ends: the first 0 that is followed by
// another 0 (or by nothing). Entries before it are the list, a 0 among them
// being a gap; any non-zero entry from it on is stray. The open-time check
// and the header repair both walk the list by this rule.
int KeyFieldListEnd(const TIndexDescriptor& descriptor);

}  // namespace varnex
