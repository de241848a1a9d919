#include "engine/collation/key_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/base/field_types.h"
#include "engine/collation/key_encoding.h"

namespace varnex {
namespace {

// Bytes an encoder reads at most (the BCD value).
constexpr size_t kMaxFixedStoredSize = kBcdStoredSize;
// Bytes per character of a wide string (subtype 32).
constexpr size_t kWideCharSize = 2;

// Bytes of a zero-terminated string of one-byte characters within `limit`.
size_t StringLength(const uint8_t* stored, size_t limit) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(stored, 0, limit));
  return end ? static_cast<size_t>(end - stored) : limit;
}

// Bytes of a wide string (two bytes per character) within `limit`: up to its
// first zero character, a two-byte unit at an even offset. A zero byte
// inside a character (the high byte of 'A' is zero) does not end it; an odd
// byte left over at the end of `limit` is no character and is not copied.
size_t WideStringLength(const uint8_t* stored, size_t limit) {
  size_t length = 0;
  while (length + kWideCharSize <= limit && (stored[length] != 0 || stored[length + 1] != 0)) {
    length += kWideCharSize;
  }
  return length;
}

// Encodes one value from `stored` (`stored_size` bytes) into `out`
// (`part.value_size` bytes, zero on entry).
void EncodeValue(const TKeyLayout::TPart& part, bool upper_case, const TLocaleCollation& collation,
                 const uint8_t* stored, size_t stored_size, uint8_t* out) {
  // Fixed-size types read through a zero-padded copy, so a short value
  // never reads past its bytes.
  std::array<uint8_t, kMaxFixedStoredSize> fixed{};
  std::memcpy(fixed.data(), stored, std::min(stored_size, fixed.size()));
  const uint8_t* v = fixed.data();
  switch (static_cast<TFieldType>(part.field.type)) {
    case TFieldType::kString: {
      const size_t limit = std::min<size_t>(stored_size, part.value_size);
      const size_t length =
          part.field.sub_type == SubTypeCode(TFieldSubType::kWideString)
              ? WideStringLength(stored, limit)
              : StringLength(stored, limit);
      std::memcpy(out, stored, length);
      if (upper_case) collation.UpperCase(out, length);
      return;
    }
    case TFieldType::kDate:
    case TFieldType::kInteger:
    case TFieldType::kTime:
      EncodeKeyInt32(out, DecodeInt32(v));
      return;
    case TFieldType::kSmallInt:
      EncodeKeyInt16(out, DecodeInt16(v));
      return;
    case TFieldType::kBoolean:
    case TFieldType::kWord:
      EncodeKeyUInt16(out, DecodeFixed16(v));
      return;
    case TFieldType::kFloat:
    case TFieldType::kTimestamp:
      EncodeKeyDouble(out, DecodeDouble(v));
      return;
    case TFieldType::kLargeInt:
      EncodeKeyInt64(out, DecodeInt64(v));
      return;
    case TFieldType::kBcd:
      EncodeKeyBcd(out, v);
      return;
    default:
      std::memcpy(out, stored, std::min<size_t>(stored_size, part.value_size));
      return;
  }
}

void EncodeSuffix(const TKeyLayout& layout, int32_t record_id, uint8_t* key) {
  if (!layout.Unique()) EncodeKeyInt32(key + layout.FieldPart(), record_id);
}

void FillExtreme(const TKeyLayout& layout, const TCollationTable& table, bool high, uint8_t* key) {
  const uint8_t low_char = table.front();
  const uint8_t high_char = table.back();
  if (layout.IsTextIndex()) {
    std::memset(key, high ? 0xFF : 0x00, kTextKeyHeadSize);
    std::memset(key + kTextKeyWordOffset, high ? high_char : low_char, kTextWordSize);
    std::memset(key + kTextKeyRecordIdOffset, high ? 0xFF : 0x00, kKeyRecordIdSize);
    return;
  }
  for (const TKeyLayout::TPart& part : layout.Parts()) {
    // The high end of an ascending field is the low end of a descending one.
    const bool top = high != part.field.descending;
    const uint8_t fill = part.is_string ? (top ? high_char : low_char) : (top ? 0xFF : 0x00);
    key[part.key_offset] = high ? kKeyValuePresent : kKeyValueNull;
    std::memset(key + part.key_offset + kKeyNullByteSize, fill, part.value_size);
  }
  std::memset(key + layout.FieldPart(), high ? 0xFF : 0x00, layout.Length() - layout.FieldPart());
}

void PadPartial(const TKeyLayout& layout, const TCollationTable& table, bool high, uint8_t* key,
                size_t length) {
  if (length >= layout.Length()) return;
  std::vector<uint8_t> extreme(layout.Length());
  FillExtreme(layout, table, high, extreme.data());
  std::memcpy(key + length, extreme.data() + length, layout.Length() - length);
}

}  // namespace

void BuildKey(const TKeyLayout& layout, const TLocaleCollation& collation,
              std::span<const uint8_t> record, uint8_t* key) {
  std::memset(key, 0, layout.Length());
  for (const TKeyLayout::TPart& part : layout.Parts()) {
    const TKeyField& f = part.field;
    const size_t value_offset = f.offset + (f.has_null_flag ? 1u : 0u);
    if (value_offset + f.size > record.size()) {
      RaiseEngineError(VARNEX_FILECORRUPT, TErrorContext{.table = layout.Names().table});
    }
    const bool present = !f.has_null_flag || record[f.offset] != 0;
    key[part.key_offset] = present ? kKeyValuePresent : kKeyValueNull;
    EncodeValue(part, layout.CaseInsensitive(), collation, record.data() + value_offset, f.size,
                key + part.key_offset + kKeyNullByteSize);
  }
  if (!layout.Unique()) {
    if (kRecordIdOffset + kRecordIdSize > record.size()) {
      RaiseEngineError(VARNEX_FILECORRUPT, TErrorContext{.table = layout.Names().table});
    }
    EncodeSuffix(layout, DecodeInt32(record.data() + kRecordIdOffset), key);
  }
}

void BuildKeyFromValues(const TKeyLayout& layout, const TLocaleCollation& collation,
                        std::span<const TKeyValue> values, int32_t record_id, uint8_t* key) {
  std::memset(key, 0, layout.Length());
  const auto& parts = layout.Parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    const TKeyLayout::TPart& part = parts[i];
    const TKeyValue value = i < values.size() ? values[i] : TKeyValue{false, {}};
    const bool present = !part.field.has_null_flag || value.present;
    key[part.key_offset] = present ? kKeyValuePresent : kKeyValueNull;
    // The stored form occupies the field's physical size; shorter input is
    // zero-extended.
    std::vector<uint8_t> stored(std::max<size_t>(part.field.size, value.bytes.size()), 0);
    std::copy(value.bytes.begin(), value.bytes.end(), stored.begin());
    EncodeValue(part, layout.CaseInsensitive(), collation, stored.data(), part.field.size,
                key + part.key_offset + kKeyNullByteSize);
  }
  EncodeSuffix(layout, record_id, key);
}

void LowestKey(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key) {
  FillExtreme(layout, table, /*high=*/false, key);
}

void HighestKey(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key) {
  FillExtreme(layout, table, /*high=*/true, key);
}

void PadPartialKeyLow(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key,
                      size_t length) {
  PadPartial(layout, table, /*high=*/false, key, length);
}

void PadPartialKeyHigh(const TKeyLayout& layout, const TCollationTable& table, uint8_t* key,
                       size_t length) {
  PadPartial(layout, table, /*high=*/true, key, length);
}

}  // namespace varnex
