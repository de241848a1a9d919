// Building table definitions field by field.
#include "engine/core/table_definition.h"

#include <algorithm>
#include <utility>

namespace varnex {
namespace {

// Passed as the size for types without a declared size; CreateTable zeroes any such size anyway.
constexpr uint16_t kNoSize = 0;

}  // namespace

// The new field is numbered fields_.size() + 1, counting raw fields too. After two raw fields, for
// example, the next AddField gets 3 whatever numbers those carried. Names and value texts are
// stored as given; trimming, shortening and value checks happen in CreateTable.
TTableDefinition& TTableDefinition::AddField(std::string_view name, TFieldType type,
                                             uint16_t size, const TFieldOptions& options,
                                             TFieldSubType sub_type) {
  data::TFieldDef def;
  def.number = static_cast<uint16_t>(fields_.size() + 1);
  def.name = std::string(name);
  def.description = options.description;
  def.type = TypeCode(type);
  def.sub_type = SubTypeCode(sub_type);
  def.size = size;
  def.required = options.required;
  // The case option is stored as the raw value of its enumerator.
  def.char_case = static_cast<uint8_t>(options.char_case);
  def.min_value = options.min_value;
  def.max_value = options.max_value;
  def.default_value = options.default_value;
  fields_.push_back(std::move(def));
  return *this;
}

// The string-like helpers all use the string type and differ only in subtype; CreateTable bounds
// the declared size per subtype.
TTableDefinition& TTableDefinition::AddStringField(std::string_view name, uint16_t size,
                                                   const TFieldOptions& options) {
  return AddField(name, TFieldType::kString, size, options);
}
TTableDefinition& TTableDefinition::AddFixedCharField(std::string_view name, uint16_t size,
                                                      const TFieldOptions& options) {
  return AddField(name, TFieldType::kString, size, options, TFieldSubType::kFixedChar);
}
TTableDefinition& TTableDefinition::AddWideStringField(std::string_view name, uint16_t size,
                                                       const TFieldOptions& options) {
  return AddField(name, TFieldType::kString, size, options, TFieldSubType::kWideString);
}
// A GUID has a fixed declared size, so the caller gives none.
TTableDefinition& TTableDefinition::AddGuidField(std::string_view name,
                                                 const TFieldOptions& options) {
  return AddField(name, TFieldType::kString, kGuidDeclaredSize, options, TFieldSubType::kGuid);
}
TTableDefinition& TTableDefinition::AddIntegerField(std::string_view name,
                                                    const TFieldOptions& options) {
  return AddField(name, TFieldType::kInteger, kNoSize, options);
}
TTableDefinition& TTableDefinition::AddSmallIntField(std::string_view name,
                                                     const TFieldOptions& options) {
  return AddField(name, TFieldType::kSmallInt, kNoSize, options);
}
TTableDefinition& TTableDefinition::AddWordField(std::string_view name,
                                                 const TFieldOptions& options) {
  return AddField(name, TFieldType::kWord, kNoSize, options);
}
// An auto-increment field is an integer with its own subtype; the stored last value comes from
// SetLastAutoIncValue.
TTableDefinition& TTableDefinition::AddAutoIncField(std::string_view name,
                                                    const TFieldOptions& options) {
  return AddField(name, TFieldType::kInteger, kNoSize, options, TFieldSubType::kAutoInc);
}
TTableDefinition& TTableDefinition::AddLargeIntField(std::string_view name,
                                                     const TFieldOptions& options) {
  return AddField(name, TFieldType::kLargeInt, kNoSize, options);
}
TTableDefinition& TTableDefinition::AddFloatField(std::string_view name,
                                                  const TFieldOptions& options) {
  return AddField(name, TFieldType::kFloat, kNoSize, options);
}
// Currency is a float with the currency subtype.
TTableDefinition& TTableDefinition::AddCurrencyField(std::string_view name,
                                                     const TFieldOptions& options) {
  return AddField(name, TFieldType::kFloat, kNoSize, options, TFieldSubType::kCurrency);
}
// Decimals are written into the entry AddField has just appended; CreateTable keeps decimals only
// for the BCD type.
TTableDefinition& TTableDefinition::AddBcdField(std::string_view name, uint8_t decimals,
                                                const TFieldOptions& options) {
  AddField(name, TFieldType::kBcd, kNoSize, options);
  fields_.back().decimals = decimals;
  return *this;
}
TTableDefinition& TTableDefinition::AddDateField(std::string_view name,
                                                 const TFieldOptions& options) {
  return AddField(name, TFieldType::kDate, kNoSize, options);
}
TTableDefinition& TTableDefinition::AddTimeField(std::string_view name,
                                                 const TFieldOptions& options) {
  return AddField(name, TFieldType::kTime, kNoSize, options);
}
TTableDefinition& TTableDefinition::AddTimestampField(std::string_view name,
                                                      const TFieldOptions& options) {
  return AddField(name, TFieldType::kTimestamp, kNoSize, options);
}
TTableDefinition& TTableDefinition::AddBooleanField(std::string_view name,
                                                    const TFieldOptions& options) {
  return AddField(name, TFieldType::kBoolean, kNoSize, options);
}
// Compression is not range-checked here; CreateTable refuses values above kMaxCompressionLevel.
TTableDefinition& TTableDefinition::AddBlobField(std::string_view name, uint8_t compression,
                                                 const TFieldOptions& options) {
  AddField(name, TFieldType::kBlob, kNoSize, options);
  fields_.back().compression = compression;
  return *this;
}
// Memo and graphic fields are BLOB fields told apart only by subtype, so CreateTable's compression
// check treats them alike.
TTableDefinition& TTableDefinition::AddMemoField(std::string_view name, uint8_t compression,
                                                 const TFieldOptions& options) {
  AddField(name, TFieldType::kBlob, kNoSize, options, TFieldSubType::kMemo);
  fields_.back().compression = compression;
  return *this;
}
TTableDefinition& TTableDefinition::AddGraphicField(std::string_view name, uint8_t compression,
                                                    const TFieldOptions& options) {
  AddField(name, TFieldType::kBlob, kNoSize, options, TFieldSubType::kGraphic);
  fields_.back().compression = compression;
  return *this;
}
// Bytes and varbytes fields take a declared size, like strings.
TTableDefinition& TTableDefinition::AddBytesField(std::string_view name, uint16_t size,
                                                  const TFieldOptions& options) {
  return AddField(name, TFieldType::kBytes, size, options);
}
TTableDefinition& TTableDefinition::AddVarBytesField(std::string_view name, uint16_t size,
                                                     const TFieldOptions& options) {
  return AddField(name, TFieldType::kVarBytes, size, options);
}

// Nothing is validated or renumbered, and the next AddField still numbers from the vector size, so
// numbers may clash; CreateTable refuses a clash.
TTableDefinition& TTableDefinition::AddRawField(const data::TFieldDef& def) {
  fields_.push_back(def);
  return *this;
}

// Returns the first match in insertion order. The pointer points into fields_ and becomes invalid
// when a later Add call reallocates the vector.
const data::TFieldDef* TTableDefinition::FindField(std::string_view name) const {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const data::TFieldDef& d) { return data::SameName(d.name, name); });
  return it == fields_.end() ? nullptr : &*it;
}

// Replaces any primary index set before; the primary flag makes CreateTable mark it unique
// whatever the options say.
TTableDefinition& TTableDefinition::SetPrimaryIndex(std::string_view name,
                                                    std::vector<std::string> fields,
                                                    const TIndexOptions& options) {
  primary_ = TIndexDefinition{std::string(name), std::move(fields), options, true};
  return *this;
}

// Indexes are kept in call order, which is the order CreateTable adds them in; duplicate names are
// not checked here.
TTableDefinition& TTableDefinition::AddIndex(std::string_view name,
                                             std::vector<std::string> fields,
                                             const TIndexOptions& options) {
  indexes_.push_back(TIndexDefinition{std::string(name), std::move(fields), options, false});
  return *this;
}

// Replaces the whole list rather than appending to it.
TTableDefinition& TTableDefinition::SetTextIndexFields(std::vector<std::string> fields) {
  text_fields_ = std::move(fields);
  return *this;
}

// Stored as a copy; CreateTable writes text parameters only when they have been set.
TTableDefinition& TTableDefinition::SetTextParameters(const TStoredTextParameters& parameters) {
  text_params_ = parameters;
  return *this;
}

}  // namespace varnex
