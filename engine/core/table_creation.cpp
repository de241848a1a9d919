// CreateTable: validation of a definition and creation of the three files.
//
// The checks run before anything is written, in this order:
//  1. password (encrypted tables): trimmed, 1..128 characters    10015
//  2. locale: 0 or offered by the engine                          15878
//  3. field count 1..1024                                         9492
//  4. index page size 1024..16384, at most 30 secondary indexes   9487
//  5. BLOB block size 64..65536                                   9498
//  6. each field: name 10038, definition 10000, value texts 10006;
//     then the index field names (10023)
//  7. no table of that name in the directory                      13060
// The page and block sizes are rounded up to a multiple of 8 first. The
// key-length checks of the indexes run when the index file is written; a
// failure there removes the files again.
#include <algorithm>
#include "engine/base/short_string.h"
#include <set>

#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/name_compare.h"
#include "engine/core/table_limits.h"
#include "engine/crypto/table_password.h"
#include "engine/data/value_text.h"
#include "engine/file/file_registry.h"
#include "engine/index/index_names.h"

namespace varnex {
namespace {

// Raises with both the table and the field name in the error context; being noreturn, it needs no
// return path after calls inside loops.
[[noreturn]] void RaiseFieldError(uint16_t code, const std::string& field,
                                  const std::string& table) {
  RaiseEngineError(code, TErrorContext{.table = table, .field = field});
}

// True when a field must be refused. The reasons are a number already taken or outside
// 1..field_count, a zero or unknown type, a missing or oversized declared size, compression on a
// non-BLOB type or above the maximum level, or a computed field. Example: fields numbered 1, 2, 2
// fail on the second 2, because the first 2 is already in the set.
bool InvalidDefinition(const data::TFieldDef& def, const std::set<uint16_t>& numbers,
                       size_t field_count) {
  if (numbers.contains(def.number)) return true;
  if (def.number < 1 || def.number > field_count) return true;
  if (def.type == 0 || !IsKnownFieldType(def.type)) return true;
  // The upper size bound is taken per subtype, not per type.
  if (HasDeclaredSize(def.type) && (def.size == 0 || def.size > MaxDeclaredSize(def.sub_type))) {
    return true;
  }
  if (def.compression != 0 &&
      (!IsBlobType(def.type) || def.compression > kMaxCompressionLevel)) {
    return true;
  }
  // Every table this engine creates stores its fields.
  return def.computed;
}

// Returns a normalised copy of the fields: names trimmed and shortened, sizes and decimals cleared
// where the type has none, then sorted by number and given their layout. Fields are checked one at
// a time, so the first bad field raises and later ones are never examined.
std::vector<data::TFieldDef> CheckedFields(const TTableDefinition& definition,
                                           const std::string& table) {
  std::vector<data::TFieldDef> defs = definition.Fields();
  std::set<uint16_t> numbers;
  std::vector<std::string> names;
  for (data::TFieldDef& def : defs) {
    // The shortened name is the one used by the reserved and duplicate checks and the one stored
    // in the definition.
    std::string name(CutAtCharacter(TrimmedName(def.name), kMaxFieldNameLength));
    // The record identifier and record hash names are refused as user field names, in any case.
    const bool reserved = SameNameText(name, data::RecordIdFieldDef().name) ||
                          SameNameText(name, data::RecordHashFieldDef().name);
    const bool duplicate = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return SameNameText(n, name);
    });
    if (name.empty() || reserved || !data::IsValidNameStart(name[0]) || duplicate) {
      RaiseFieldError(VARNEX_INVALIDFIELDNAME, name, table);
    }
    def.name = name;
    // Runs after the name is stored so the error carries the normalised name; the number set holds
    // only fields already accepted.
    if (InvalidDefinition(def, numbers, defs.size())) {
      RaiseFieldError(VARNEX_INVALIDFLDTYPE, name, table);
    }
    // The default, minimum and maximum texts are each checked against this field's type.
    if (!data::IsValidValueText(def.type, def.default_value) ||
        !data::IsValidValueText(def.type, def.min_value) ||
        !data::IsValidValueText(def.type, def.max_value)) {
      RaiseFieldError(VARNEX_INVALIDVCHKSTRUCT, name, table);
    }
    // Recorded only after every check passes, so the duplicate tests compare only against earlier
    // accepted fields.
    numbers.insert(def.number);
    names.push_back(name);
    // A size given for a type without a declared size, or decimals given for a non-BCD type, is
    // dropped rather than refused.
    if (!HasDeclaredSize(def.type)) def.size = 0;
    if (def.type != TypeCode(TFieldType::kBcd)) def.decimals = 0;
    def.decimals_copy = def.decimals;
  }
  // Sorting by number lets raw fields arrive in any order; numbers 3, 1, 2 are laid out as 1, 2,
  // 3.
  std::sort(defs.begin(), defs.end(),
            [](const data::TFieldDef& a, const data::TFieldDef& b) { return a.number < b.number; });
  data::AssignFieldLayout(defs);
  return defs;
}

// Field number of a field name; 10023 when there is none.
int16_t FieldNumberOf(const std::vector<data::TFieldDef>& defs, const std::string& field,
                      const std::string& index, const std::string& table) {
  // The match is trimmed and case-insensitive. Field names were already made unique under the same
  // comparison, so at most one field matches.
  for (const data::TFieldDef& def : defs) {
    if (SameNameText(def.name, field)) return static_cast<int16_t>(def.number);
  }
  RaiseEngineError(VARNEX_INVALIDIDXDESC,
                   TErrorContext{.table = table, .field = field, .index = index});
}

// Builds the stored index descriptor. A primary index is always unique, and the key must hold
// 1..kMaxKeyFields fields or VARNEX_INDEXLIMIT is raised. Each key field name goes through
// FieldNumberOf, so an unknown name raises with this index named in the error.
TIndexDescriptor DescriptorOf(const TIndexDefinition& index,
                              const std::vector<data::TFieldDef>& defs,
                              const std::string& table) {
  TIndexDescriptor d;
  d.name = std::string(TrimmedName(index.name));
  d.descending = index.options.descending;
  d.case_insensitive = index.options.case_insensitive;
  d.unique = index.options.unique || index.primary;
  d.compression = static_cast<uint8_t>(index.options.compression);
  d.no_counts = index.options.no_counts;
  if (index.fields.empty() || index.fields.size() > index::kMaxKeyFields) {
    RaiseEngineError(VARNEX_INDEXLIMIT, TErrorContext{.table = table, .index = d.name});
  }
  d.field_count = static_cast<uint8_t>(index.fields.size());
  for (size_t i = 0; i < index.fields.size(); ++i) {
    d.field_numbers[i] = FieldNumberOf(defs, index.fields[i], d.name, table);
    const auto& desc = index.options.descending_fields;
    // A key field is descending when its name appears in descending_fields, compared trimmed and
    // case-insensitively; names there that are not key fields are ignored.
    d.field_descending[i] = std::any_of(desc.begin(), desc.end(), [&](const std::string& f) {
      return SameNameText(f, index.fields[i]);
    });
  }
  return d;
}

}  // namespace

// Validates everything before touching any file, then writes the data, index and optional BLOB
// files through a temporary table held exclusively, and closes them. It returns the table reopened
// through OpenTable. If any step of the writing throws, all three file names of the table are
// deleted and the exception is rethrown.
TDataTable& TDataDirectory::CreateTable(std::string_view name,
                                        const TTableDefinition& definition,
                                        const TCreateTableOptions& options) {
  const std::string table_name = TableNameOf(name);
  const TDataEngine& engine = session_->DataEngine();
  const int32_t page_size = RoundUpToGranularity(definition.IndexPageSize());
  const int32_t block_size = RoundUpToGranularity(definition.BlobBlockSize());

  // 1 … 5
  const std::string password(TrimmedName(definition.Password()));
  // The trimmed password is the one checked, so a password of spaces only counts as empty.
  if (definition.Encrypted() && (password.empty() || password.size() > kMaxPasswordLength)) {
    RaiseTableError(VARNEX_INVALIDPASSWORD, table_name);
  }
  // The sign test comes first because casting a negative locale to uint32_t would turn it into a
  // large unsigned value.
  if (definition.Locale() < 0 ||
      !engine.IsValidLocale(static_cast<uint32_t>(definition.Locale()))) {
    RaiseTableError(VARNEX_CANNOTLOADLDDRV, table_name);
  }
  const size_t field_count = definition.Fields().size();
  if (field_count < kMinFieldCount || field_count > kMaxTableFieldCount) {
    RaiseTableError(VARNEX_FLDLIMIT, table_name);
  }
  // Only secondary indexes count toward this limit; the primary index is not among them.
  if (page_size < kMinIndexPageSize || page_size > kMaxIndexPageSize ||
      definition.Indexes().size() > static_cast<size_t>(kMaxSecondaryIndexCount)) {
    RaiseTableError(VARNEX_INDEXLIMIT, table_name);
  }
  if (block_size < kMinTableBlobBlockSize || block_size > kMaxTableBlobBlockSize) {
    RaiseTableError(VARNEX_BLOBLIMIT, table_name);
  }
  // 6
  const std::vector<data::TFieldDef> defs = CheckedFields(definition, table_name);
  // Index and text-index field names are resolved before the existence check, so a bad index
  // description raises even when the table name is already taken.
  std::optional<TIndexDescriptor> primary;
  if (definition.PrimaryIndex()) primary = DescriptorOf(*definition.PrimaryIndex(), defs, table_name);
  std::vector<TIndexDescriptor> secondaries;
  for (const TIndexDefinition& index : definition.Indexes()) {
    secondaries.push_back(DescriptorOf(index, defs, table_name));
  }
  // Errors for text-index fields carry the text index's name in the index slot of the context.
  std::vector<int16_t> text_fields;
  for (const std::string& field : definition.TextIndexFields()) {
    text_fields.push_back(FieldNumberOf(defs, field, index::kTextIndexName, table_name));
  }
  // 7
  if (TDataTable* listed = FindTable(table_name); listed != nullptr && listed->OpenCount() > 0) {
    // An open table of that name is never replaced: with replace_existing set the error is
    // VARNEX_TABLEOPEN, otherwise VARNEX_TABLEEXISTS.
    RaiseTableError(options.replace_existing ? VARNEX_TABLEOPEN : VARNEX_TABLEEXISTS, table_name);
  }
  // A closed listing or existing files block creation only when replace_existing is off; with it
  // on, creation goes ahead over them.
  if (!options.replace_existing && TableExists(table_name)) {
    RaiseTableError(VARNEX_TABLEEXISTS, table_name);
  }

  // This object is used only to write the files and is destroyed before the table is reopened.
  auto table = std::make_unique<TDataTable>(*this, table_name);
  data::TTableAttributes attributes;
  attributes.locale = definition.Locale();
  attributes.user_major = definition.UserMajorVersion();
  attributes.user_minor = definition.UserMinorVersion();
  attributes.encrypted = definition.Encrypted();
  if (definition.Encrypted()) {
    // The password is resolved against the session's passwords; the table keeps it, and its check
    // value goes into the attributes written with the data file.
    table->SetPassword(PasswordForNewTable(session_->Passwords(), password, table_name));
    attributes.password_check = table->Password().CheckValue();
  }
  attributes.description = definition.Description();
  attributes.index_page_size = page_size;
  attributes.blob_block_size = block_size;
  attributes.last_auto_inc = definition.LastAutoIncValue();

  TFileRegistry& registry = engine.FileRegistry();
  try {
    // Set before any file is configured, so every file of the new table is configured while the
    // table counts as exclusive.
    table->exclusive_ = true;
    table->ConfigureFile(*table->data_file_, TTableFileKind::kData, true);
    table->data_file_->Create(attributes, defs);
    table->ConfigureFile(*table->index_file_, TTableFileKind::kIndex, true);
    table->index_file_->Create();
    // After the index file is created, the primary index is defined first, then the secondaries in
    // definition order, then the text-index fields and text parameters.
    if (primary) table->index_file_->DefinePrimaryIndex(*primary);
    for (const TIndexDescriptor& d : secondaries) table->index_file_->AddSecondaryIndex(d);
    if (!text_fields.empty()) table->index_file_->DefineTextIndexFields(text_fields);
    if (definition.TextParameters()) {
      WriteTextParameters(*table->index_file_, *definition.TextParameters());
    }
    // Without BLOB fields no BLOB file is made, and any file already under the BLOB file name is
    // deleted.
    if (table->HasBlobFields()) {
      table->MakeBlobFile();
      table->ConfigureFile(*table->blob_file_, TTableFileKind::kBlob, true);
      table->blob_file_->CreateFile();
    } else {
      registry.Delete(TableFileName(table_name, TTableFileKind::kBlob), in_memory_);
    }
    // Everything is flushed and closed here, so OpenTable below starts from the written files.
    table->Flush(false, false);
    table->CloseFiles();
  } catch (...) {
    // Files are closed before deletion; each of the three names is then passed to Delete, whether
    // or not that file was created.
    table->CloseFiles();
    for (TTableFileKind kind :
         {TTableFileKind::kData, TTableFileKind::kIndex, TTableFileKind::kBlob}) {
      registry.Delete(TableFileName(table_name, kind), in_memory_);
    }
    throw;
  }
  // A closed listing of an earlier table of this name goes; the new table
  // opens exclusively through the ordinary path.
  if (TDataTable* listed = FindTable(table_name); listed != nullptr) {
    // tables_ is addressed by the position LowerBound returns for the listed name.
    tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(LowerBound(listed->Name())));
  }
  // The writing object is destroyed before OpenTable, so only the reopened table remains.
  table.reset();
  return OpenTable(table_name, true);
}

}  // namespace varnex
