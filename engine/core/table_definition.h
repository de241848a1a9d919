// TTableDefinition: everything needed to create a table, built in code:
// field definitions, indexes, text-index fields and parameters, locale,
// password, page and block sizes and the description. TDataDirectory's
// CreateTable validates and writes it.
//
// Record values are not part of a definition: rows are added through the
// cursor (TDataCursor in engine/cursor: InsertRecord, SetFieldValue), which
// works on the table created from the definition.
//
// Rules:
//  1. AddField helpers number fields 1, 2, … in call order and fill type,
//     subtype and declared size; physical sizes and offsets are assigned by
//     CreateTable, not here.
//  2. Index fields are given by field name and resolved by CreateTable
//     (10023 for a name that is not a field).
//  3. AddRawField takes a definition as is (its number included), so that
//     invalid definitions can be handed to CreateTable on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/field_types.h"
#include "engine/data/field_def.h"
#include "engine/index/index_descriptor.h"
#include "engine/index/text_parameters.h"

namespace varnex {

inline constexpr int32_t kDefaultIndexPageSize = 4096;
inline constexpr int32_t kDefaultBlobBlockSize = 512;

// Optional attributes of one field.
struct TFieldOptions {
  std::string default_value;  // value texts (value_text.h); empty = none
  std::string min_value;
  std::string max_value;
  bool required = false;
  TFieldCase char_case = TFieldCase::kNoChange;
  std::string description;
};

// Options of one index.
struct TIndexOptions {
  bool unique = false;
  bool case_insensitive = false;
  // The whole index descending.
  bool descending = false;
  // Key fields sorted descending (by field name).
  std::vector<std::string> descending_fields;
  TCompressionKind compression = TCompressionKind::kNone;
  bool no_counts = false;
};

// One index of a definition, its fields still by name.
struct TIndexDefinition {
  std::string name;
  std::vector<std::string> fields;
  TIndexOptions options;
  bool primary = false;
};

class TTableDefinition {
 public:
  // ---- fields (each returns *this for chaining) ----
  // Any type; size is the declared size (types 1, 9, 15 only).
  TTableDefinition& AddField(std::string_view name, TFieldType type, uint16_t size = 0,
                             const TFieldOptions& options = {},
                             TFieldSubType sub_type = TFieldSubType::kNone);
  TTableDefinition& AddStringField(std::string_view name, uint16_t size,
                                   const TFieldOptions& options = {});
  TTableDefinition& AddFixedCharField(std::string_view name, uint16_t size,
                                      const TFieldOptions& options = {});
  TTableDefinition& AddWideStringField(std::string_view name, uint16_t size,
                                       const TFieldOptions& options = {});
  TTableDefinition& AddGuidField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddIntegerField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddSmallIntField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddWordField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddAutoIncField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddLargeIntField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddFloatField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddCurrencyField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddBcdField(std::string_view name, uint8_t decimals = 4,
                                const TFieldOptions& options = {});
  TTableDefinition& AddDateField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddTimeField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddTimestampField(std::string_view name, const TFieldOptions& options = {});
  TTableDefinition& AddBooleanField(std::string_view name, const TFieldOptions& options = {});
  // BLOB fields; compression 0 (none) or a zlib level 1..9.
  TTableDefinition& AddBlobField(std::string_view name, uint8_t compression = 0,
                                 const TFieldOptions& options = {});
  TTableDefinition& AddMemoField(std::string_view name, uint8_t compression = 0,
                                 const TFieldOptions& options = {});
  TTableDefinition& AddGraphicField(std::string_view name, uint8_t compression = 0,
                                    const TFieldOptions& options = {});
  TTableDefinition& AddBytesField(std::string_view name, uint16_t size,
                                  const TFieldOptions& options = {});
  TTableDefinition& AddVarBytesField(std::string_view name, uint16_t size,
                                     const TFieldOptions& options = {});
  // Takes the definition as given.
  TTableDefinition& AddRawField(const data::TFieldDef& def);

  const std::vector<data::TFieldDef>& Fields() const { return fields_; }
  std::vector<data::TFieldDef>& MutableFields() { return fields_; }
  // The definition of a field by name (case ignored), or null.
  const data::TFieldDef* FindField(std::string_view name) const;

  // ---- indexes ----
  // The primary index (unique by nature); without one the table keeps the
  // default primary index on the record identifier.
  TTableDefinition& SetPrimaryIndex(std::string_view name, std::vector<std::string> fields,
                                    const TIndexOptions& options = {});
  // A secondary index.
  TTableDefinition& AddIndex(std::string_view name, std::vector<std::string> fields,
                             const TIndexOptions& options = {});
  const std::optional<TIndexDefinition>& PrimaryIndex() const { return primary_; }
  const std::vector<TIndexDefinition>& Indexes() const { return indexes_; }

  // ---- text index ----
  // String and memo fields whose words go into the text index.
  TTableDefinition& SetTextIndexFields(std::vector<std::string> fields);
  const std::vector<std::string>& TextIndexFields() const { return text_fields_; }
  TTableDefinition& SetTextParameters(const TStoredTextParameters& parameters);
  const std::optional<TStoredTextParameters>& TextParameters() const { return text_params_; }

  // ---- table attributes ----
  // 0 = the built-in "ANSI Standard".
  TTableDefinition& SetLocale(int32_t locale) {
    locale_ = locale;
    return *this;
  }
  int32_t Locale() const { return locale_; }
  // Encrypts the table with this password (which must be among the
  // session's passwords, or be supplied by its password request).
  TTableDefinition& SetPassword(std::string_view password) {
    encrypted_ = true;
    password_ = std::string(password);
    return *this;
  }
  bool Encrypted() const { return encrypted_; }
  const std::string& Password() const { return password_; }
  TTableDefinition& SetIndexPageSize(int32_t size) {
    index_page_size_ = size;
    return *this;
  }
  int32_t IndexPageSize() const { return index_page_size_; }
  TTableDefinition& SetBlobBlockSize(int32_t size) {
    blob_block_size_ = size;
    return *this;
  }
  int32_t BlobBlockSize() const { return blob_block_size_; }
  TTableDefinition& SetDescription(std::string_view text) {
    description_ = std::string(text);
    return *this;
  }
  const std::string& Description() const { return description_; }
  TTableDefinition& SetUserVersion(uint16_t major, uint16_t minor) {
    user_major_ = major;
    user_minor_ = minor;
    return *this;
  }
  uint16_t UserMajorVersion() const { return user_major_; }
  uint16_t UserMinorVersion() const { return user_minor_; }
  TTableDefinition& SetLastAutoIncValue(int32_t value) {
    last_auto_inc_ = value;
    return *this;
  }
  int32_t LastAutoIncValue() const { return last_auto_inc_; }

 private:
  std::vector<data::TFieldDef> fields_;
  std::optional<TIndexDefinition> primary_;
  std::vector<TIndexDefinition> indexes_;
  std::vector<std::string> text_fields_;
  std::optional<TStoredTextParameters> text_params_;
  int32_t locale_ = 0;
  bool encrypted_ = false;
  std::string password_;
  int32_t index_page_size_ = kDefaultIndexPageSize;
  int32_t blob_block_size_ = kDefaultBlobBlockSize;
  std::string description_;
  uint16_t user_major_ = 0;
  uint16_t user_minor_ = 0;
  int32_t last_auto_inc_ = 0;
};

}  // namespace varnex
