/*
 * Reads and writes the system area and the field values of a record image held as raw bytes.
 * StoreFieldValue and StoreStringValue first check with FitsRecord that the field lies inside the
 * image, then send string values through StoreText, which clips, trims and case-maps them.
 * LoadFieldValue returns the null flag and copies the data. ComputeRecordHash hashes the user part
 * from offset 25, with each stored BLOB field's flag and reference zeroed.
 */
#include "engine/data/record_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/base/coding.h"
#include "engine/crypto/md5.h"

namespace varnex::data {

uint32_t RecordLink(const uint8_t* record) { return DecodeFixed32(record + kRecLink); }
void SetRecordLink(uint8_t* record, uint32_t link) { EncodeFixed32(record + kRecLink, link); }
int32_t RecordIdOf(const uint8_t* record) { return DecodeInt32(record + kRecRecordId); }
void SetRecordIdOf(uint8_t* record, int32_t id) { EncodeInt32(record + kRecRecordId, id); }

TDigest RecordHashOf(const uint8_t* record) {
  TDigest hash;
  std::memcpy(hash.data(), record + kRecRecordHash, hash.size());
  return hash;
}
void SetRecordHashOf(uint8_t* record, const TDigest& hash) {
  std::memcpy(record + kRecRecordHash, hash.data(), hash.size());
}

void AsciiCaseMapper(std::span<char> text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

namespace {

// True when the field's null flag and data lie inside the record.
bool FitsRecord(size_t record_size, const TFieldDef& def) {
  // Hidden fields have no null flag, so their bytes start right at the offset; a user field needs
  // one extra byte for the flag and must start past the 25-byte system area.
  if (def.IsHidden()) return static_cast<size_t>(def.offset) + def.physical_size <= record_size;
  return def.offset >= kRecordSystemSize &&
         static_cast<size_t>(def.offset) + 1 + def.physical_size <= record_size;
}

// Stores a string value at the field's null flag `flag` (data follows it).
void StoreText(uint8_t* flag, const TFieldDef& def, std::string_view text,
               const TCaseMapper& case_mapper) {
  uint8_t* data = flag + 1;
  // One byte is kept back, so a field of physical size 11 holds at most 10 characters; a size of 0
  // gives capacity 0 rather than wrapping.
  const size_t capacity = def.physical_size > 0 ? def.physical_size - 1u : 0u;
  std::memset(data, 0, def.physical_size);
  if (def.sub_type == SubTypeCode(TFieldSubType::kWideString)) {
    // Two bytes per character: copied as they are, up to a zero character.
    size_t n = 0;
    while (n + 1 < text.size() && n + 1 < capacity && (text[n] != 0 || text[n + 1] != 0)) n += 2;
    // n moves in whole pairs and stops at the first zero pair, so an odd trailing byte is never
    // copied.
    std::memcpy(data, text.data(), n);
    *flag = n > 0 ? 1 : 0;
    return;
  }
  size_t n = std::min(text.size(), capacity);
  if (const size_t zero = text.substr(0, n).find('\0'); zero != std::string_view::npos) n = zero;
  // For example, "abc  " in a field of size 11 has n 5, trimmed to 3 before copying; a field whose
  // type keeps trailing blanks keeps both.
  if (!KeepsTrailingBlanks(def.type, def.sub_type)) {
    while (n > 0 && text[n - 1] == ' ') --n;
  }
  // After trimming, an empty or all-blank text leaves data[0] zero, so the field is stored as
  // null.
  std::memcpy(data, text.data(), n);
  if (n > 0 && case_mapper && def.char_case != static_cast<uint8_t>(TFieldCase::kNoChange)) {
    case_mapper(std::span<char>(reinterpret_cast<char*>(data), n),
                def.char_case == static_cast<uint8_t>(TFieldCase::kUpperCase));
  }
  *flag = data[0] != 0 ? 1 : 0;
}

}  // namespace

bool StoreFieldValue(std::span<uint8_t> record, const TFieldDef& def, const uint8_t* value,
                     const TCaseMapper& case_mapper) {
  if (!FitsRecord(record.size(), def)) return false;
  if (def.IsHidden()) {
    if (value != nullptr) {
      std::memcpy(record.data() + def.offset, value, def.physical_size);
    } else {
      // A hidden field has no flag, so a null value simply zero-fills its bytes.
      std::memset(record.data() + def.offset, 0, def.physical_size);
    }
    return true;
  }
  uint8_t* flag = record.data() + def.offset;
  uint8_t* data = flag + 1;
  if (value == nullptr) {
    *flag = 0;
    std::memset(data, 0, def.physical_size);
    return true;
  }
  switch (def.Type()) {
    case TFieldType::kString: {
      const auto* text = reinterpret_cast<const char*>(value);
      // The source is zero-terminated; never look further than the field holds.
      size_t len = 0;
      // The source is scanned only up to what StoreText can keep, so a source longer than the
      // field is never read past that bound.
      const size_t limit = def.sub_type == SubTypeCode(TFieldSubType::kWideString)
                               ? def.physical_size
                               : (def.physical_size > 0 ? def.physical_size - 1u : 0u);
      if (def.sub_type == SubTypeCode(TFieldSubType::kWideString)) {
        while (len + 1 < limit && (text[len] != 0 || text[len + 1] != 0)) len += 2;
      } else {
        while (len < limit && text[len] != 0) ++len;
      }
      StoreText(flag, def, std::string_view(text, len), case_mapper);
      return true;
    }
    case TFieldType::kBlob: {
      // Only the leading kBlobReferenceSize bytes are copied; a first block number of 0 or below
      // marks the field null.
      std::memcpy(data, value, kBlobReferenceSize);
      *flag = DecodeInt32(value) > 0 ? 1 : 0;
      return true;
    }
    case TFieldType::kBoolean: {
      const uint16_t v = DecodeFixed16(value);
      // A stored 2 or 0xFFFF reads back as 1, and 0 stays 0; the flag is set either way, so false
      // is not null.
      EncodeFixed16(data, v > 1 ? 1 : v);
      *flag = 1;
      return true;
    }
    default:
      std::memcpy(data, value, def.physical_size);
      *flag = 1;
      return true;
  }
}

bool StoreStringValue(std::span<uint8_t> record, const TFieldDef& def, std::string_view text,
                      const TCaseMapper& case_mapper) {
  if (def.Type() != TFieldType::kString || !FitsRecord(record.size(), def)) return false;
  StoreText(record.data() + def.offset, def, text, case_mapper);
  return true;
}

bool LoadFieldValue(std::span<const uint8_t> record, const TFieldDef& def, uint8_t* value) {
  if (!FitsRecord(record.size(), def)) return false;
  if (def.IsHidden()) {
    if (value != nullptr) std::memcpy(value, record.data() + def.offset, def.physical_size);
    return true;
  }
  const uint8_t* data = record.data() + def.offset + 1;
  if (value != nullptr) {
    std::memcpy(value, data,
                def.Type() == TFieldType::kBlob ? kBlobReferenceSize : def.physical_size);
  }
  // The result is the null flag alone, so a string stored empty reads as null.
  return record[def.offset] != 0;
}

TDigest ComputeRecordHash(std::span<const uint8_t> record, const std::vector<TFieldDef>& defs) {
  // An image no longer than the system area has no user part; its hash is the MD5 of no bytes.
  if (record.size() <= kRecordSystemSize) return Md5Digest(std::span<const uint8_t>());
  const auto user_part = record.subspan(kRecordSystemSize);
  const bool has_blobs = std::any_of(defs.begin(), defs.end(), [](const TFieldDef& d) {
    return d.Type() == TFieldType::kBlob && !d.computed;
  });
  if (!has_blobs) return Md5Digest(user_part);
  std::vector<uint8_t> copy(user_part.begin(), user_part.end());
  for (const TFieldDef& d : defs) {
    if (d.Type() != TFieldType::kBlob || d.computed) continue;
    if (d.offset < kRecordSystemSize) continue;
    // Offsets count from the record start, while the copy starts at 25. A BLOB field at offset 40
    // clears copy bytes 15 onward: its flag and kBlobPhysicalSize data bytes, clipped at the
    // copy's end.
    const size_t start = d.offset - kRecordSystemSize;
    const size_t end = std::min(copy.size(), start + 1 + kBlobPhysicalSize);
    if (start < end)
      std::fill(copy.begin() + static_cast<ptrdiff_t>(start),
                copy.begin() + static_cast<ptrdiff_t>(end), 0);
  }
  return Md5Digest(copy);
}

}  // namespace varnex::data
