// TKeyLayout: where each key field sits in a key and how it is read from a
// record, built from a neutral description of the index so that the index
// file, the cursor and the maintenance routines share one key format.
//
// A key field is described by its stored type and subtype, its offset and
// physical size in the record image, and its flags. For a user field the
// offset is that of its null-flag byte (the value follows); the hidden
// fields RecordID (offset 5, 4 bytes) and RecordHash (offset 9, 16 bytes)
// have no null-flag byte and are never NULL.
//
// Key size of a field's value, by type code:
//   1 string           the stored size (zero-terminated text)
//   2 date, 6 integer, 10 time                 4
//   5 smallint, 4 boolean, 12 word             2
//   7 float, 11 timestamp, 18 large integer    8
//   8 BCD              8 (as currency)
//   3 BLOB             not allowed in a key
//   any other          the stored size (bytes as they are)
//
// Invariants of a layout:
//  1. Parts are contiguous: part i + 1 starts at part i's key offset +
//     1 + value size; the field part S ends where the suffix begins.
//  2. 1 <= S <= 4106, and S <= (page size - 13) / 3 when a page size is given.
//  3. Length() = S, + 4 for a non-unique index; the text index is 68.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/collation/key_format.h"

namespace varnex {

struct TKeyField {
  uint8_t type = 0;      // stored type code
  uint8_t sub_type = 0;  // stored subtype code
  uint16_t offset = 0;   // in the record image: null-flag byte, or the value of a hidden field
  uint16_t size = 0;     // physical (stored) size of the value
  bool descending = false;
  bool has_null_flag = true;  // false for RecordID and RecordHash
  std::string name;           // for error messages

  // A user field whose null-flag byte is at `null_flag_offset`.
  static TKeyField Field(uint8_t type, uint8_t sub_type, uint16_t null_flag_offset,
                         uint16_t physical_size, bool descending = false, std::string name = {});
  static TKeyField RecordId(bool descending = false);
  static TKeyField RecordHash(bool descending = false);
};

// Names that errors about a layout carry.
struct TKeyNames {
  std::string table;
  std::string index;
};

// The key size of a value of `type` stored in `physical_size` bytes;
// nullopt for a BLOB field, which cannot be part of a key.
std::optional<uint16_t> KeyValueSize(uint8_t type, uint16_t physical_size);
// Whether a field part of S bytes is allowed with index pages of
// `page_size` bytes.
bool KeyFieldPartAllowed(size_t field_part, int32_t page_size);

class TKeyLayout {
 public:
  struct TPart {
    TKeyField field;
    uint16_t key_offset = 0;  // of the null byte in the key
    uint16_t value_size = 0;  // key size of the value
    bool is_string = false;
  };

  // Raises VARNEX_SEARCHCOLREQD (12292) for a BLOB field and
  // VARNEX_INVALIDKEY (10026) when the field part breaks the size limits
  // (page_size 0 skips the page-size limit).
  static TKeyLayout Index(std::vector<TKeyField> fields, bool unique, bool case_insensitive,
                          int32_t page_size, TKeyNames names = {});
  // The default primary index: RecordID, unique, L = 5.
  static TKeyLayout DefaultPrimary(TKeyNames names = {});
  // The text index (slot 31): L = 68, non-unique.
  static TKeyLayout TextIndex(TKeyNames names = {});

  bool IsTextIndex() const { return text_index_; }
  bool Unique() const { return unique_; }
  bool CaseInsensitive() const { return case_insensitive_; }
  size_t Length() const { return length_; }
  size_t FieldPart() const { return field_part_; }
  const std::vector<TPart>& Parts() const { return parts_; }
  bool FirstFieldDescending() const { return !parts_.empty() && parts_.front().field.descending; }
  const TKeyNames& Names() const { return names_; }

 private:
  TKeyLayout() = default;

  std::vector<TPart> parts_;
  bool unique_ = true;
  bool case_insensitive_ = false;
  bool text_index_ = false;
  size_t field_part_ = 0;
  size_t length_ = 0;
  TKeyNames names_;
};

}  // namespace varnex
