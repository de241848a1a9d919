// Temporary name and definition of the table an optimize writes; see
// optimize_setup.h.
#include "engine/maintenance/optimize_setup.h"

#include <cstdlib>

#include "engine/cursor/cursor_format.h"
#include "engine/index/index_descriptor.h"
#include "engine/index/text_parameters.h"

namespace varnex {

namespace {

constexpr size_t kThreadPrefixLength = 5;

}  // namespace

std::string TemporaryTableName(uint32_t thread_id,
                               const std::function<bool(const std::string&)>& table_exists) {
  // The thread ID is read as signed 32-bit and widened before llabs, so even the most negative
  // value has an absolute value; 4294967295 becomes -1 and gives "1".
  const int64_t signed_id = static_cast<int32_t>(thread_id);
  // Only the first 5 digits are kept: thread ID 123456789 gives the prefix "12345".
  const std::string prefix = std::to_string(std::llabs(signed_id)).substr(0, kThreadPrefixLength);
  // Tries "123450", "123451" and so on, returning the first name the callback reports as not
  // existing.
  for (uint64_t n = 0;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (!table_exists(name)) return name;
  }
}

TTableDefinition OptimizeDefinition(TDataTable& source) {
  const data::TDataFile& data = source.DataFile();
  TIndexFile& index = source.IndexFile();
  TTableDefinition definition;
  for (const data::TFieldDef& def : data.FieldDefs()) definition.AddRawField(def);

  const TIndexDescriptor& text = index.Descriptor(kTextIndexSlotNo);
  std::vector<std::string> text_fields;
  const int text_count = KeyFieldListLength(text);
  for (int i = 0; i < text_count; ++i) {
    // A text-key field number with no field definition is skipped.
    if (const data::TFieldDef* def = data.FieldDef(text.field_numbers[i])) {
      text_fields.push_back(def->name);
    }
  }
  // Text-index fields are set only when at least one of the source's text-key fields resolved to a
  // field definition.
  if (!text_fields.empty()) definition.SetTextIndexFields(std::move(text_fields));
  if (const auto parameters = ReadTextParameters(index)) definition.SetTextParameters(*parameters);

  definition.SetLocale(data.Locale())
      .SetIndexPageSize(data.IndexPageSize())
      .SetBlobBlockSize(data.BlobBlockSize())
      .SetDescription(data.Description())
      .SetUserVersion(data.UserMajorVersion(), data.UserMinorVersion())
      .SetLastAutoIncValue(data.LastAutoIncValue());
  // The password is carried over only when the source is encrypted.
  if (data.Encrypted()) definition.SetPassword(source.Password().Password());
  return definition;
}

void CopyIndexDescriptors(const TIndexFile& source, TIndexFile& target) {
  const TIndexDescriptor& primary = source.Descriptor(kPrimaryIndexSlot);
  // A default primary descriptor is not copied, so the target keeps the primary index it was
  // created with.
  if (!IsDefaultPrimary(primary)) target.DefinePrimaryIndex(primary);
  // Secondary slots run from 1 through SecondaryCount inclusive and are added in that order.
  for (int slot = 1; slot <= source.SecondaryCount(); ++slot) {
    target.AddSecondaryIndex(source.Descriptor(slot));
  }
}

}  // namespace varnex
