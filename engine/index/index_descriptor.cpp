// Codec of the 768-byte index descriptor (layout in index_descriptor.h).
#include "engine/index/index_descriptor.h"

#include <cstring>

#include "engine/base/coding.h"

namespace varnex {

using namespace index;

TIndexDescriptor DecodeIndexDescriptor(const uint8_t* p) {
  TIndexDescriptor d;
  // Fields are read at fixed offsets; any nonzero flag byte counts as true.
  d.name = DecodeText(p + kDescName, kMaxIndexNameLength);
  d.key_length = DecodeFixed16(p + kDescKeyLength);
  d.descending = p[kDescDescending] != 0;
  d.case_insensitive = p[kDescCaseInsensitive] != 0;
  d.unique = p[kDescUnique] != 0;
  d.compression = p[kDescCompression];
  d.field_count = p[kDescFieldCount];
  for (int i = 0; i < kMaxKeyFields; ++i) {
    // Per-field direction bytes are turned into 0 or 1 like the flags, so encoding the result
    // writes back the same bytes.
    d.field_descending[i] = p[kDescFieldDescending + i] != 0 ? 1 : 0;
    d.field_numbers[i] = DecodeInt16(p + kDescFieldNumbers + 2 * i);
  }
  d.no_counts = p[kDescNoCounts] != 0;
  return d;
}

void EncodeIndexDescriptor(const TIndexDescriptor& d, uint8_t* p) {
  // Zeroing first leaves every byte that no offset names at zero.
  std::memset(p, 0, kDescriptorSize);
  EncodeText(p + kDescName, kMaxIndexNameLength, d.name);
  EncodeFixed16(p + kDescKeyLength, d.key_length);
  p[kDescDescending] = d.descending ? 1 : 0;
  p[kDescCaseInsensitive] = d.case_insensitive ? 1 : 0;
  p[kDescUnique] = d.unique ? 1 : 0;
  p[kDescCompression] = d.compression;
  p[kDescFieldCount] = d.field_count;
  for (int i = 0; i < kMaxKeyFields; ++i) {
    p[kDescFieldDescending + i] = d.field_descending[i] != 0 ? 1 : 0;
    EncodeInt16(p + kDescFieldNumbers + 2 * i, d.field_numbers[i]);
  }
  p[kDescNoCounts] = d.no_counts ? 1 : 0;
}

TIndexDescriptor DefaultPrimaryDescriptor() {
  // Only the members set here differ from a default TIndexDescriptor; the name stays empty.
  TIndexDescriptor d;
  d.key_length = kDefaultPrimaryKeyLength;
  d.unique = true;
  d.compression = static_cast<uint8_t>(TCompressionKind::kNone);
  d.field_count = 1;
  d.field_numbers[0] = kRecordIdField;
  return d;
}

TIndexDescriptor DefaultTextDescriptor() {
  TIndexDescriptor d;
  d.name = kTextIndexName;
  d.key_length = kTextIndexKeyLength;
  d.compression = static_cast<uint8_t>(TCompressionKind::kFull);
  d.no_counts = true;
  return d;
}

bool IsDefaultPrimary(const TIndexDescriptor& d) {
  // field_numbers[1] must be 0, so a list that starts with the record identifier but goes on is
  // not taken as the default.
  return d.field_count == 1 && d.field_numbers[0] == kRecordIdField && d.field_numbers[1] == 0 &&
         d.key_length == kDefaultPrimaryKeyLength;
}

int KeyFieldListLength(const TIndexDescriptor& d) {
  int n = 0;
  while (n < kMaxKeyFields && d.field_numbers[n] != 0) ++n;
  return n;
}

int KeyFieldListEnd(const TIndexDescriptor& d) {
  for (int i = 0; i < kMaxKeyFields; ++i) {
    // For {3, 0, 5, 0, 0, ...} the 0 at index 1 is followed by 5 and is a gap, while the 0 at
    // index 3 is followed by 0, so the end is 3.
    if (d.field_numbers[i] == 0 && (i + 1 == kMaxKeyFields || d.field_numbers[i + 1] == 0)) return i;
  }
  // Reached only when the last entry is nonzero.
  return kMaxKeyFields;
}

}  // namespace varnex
