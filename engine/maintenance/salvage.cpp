// SalvageTable: see salvage.h.
#include "engine/maintenance/salvage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/crypto/file_signature.h"
#include "engine/crypto/md5.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "engine/data/record_layout.h"
#include "engine/index/index_format.h"
#include "engine/maintenance/loss_list.h"
#include "engine/maintenance/maintenance_scopes.h"
#include "engine/maintenance/optimize_files.h"
#include "engine/maintenance/salvage_source.h"

namespace varnex {

namespace {

// Records looked at to tell which password (if any) the records are
// encrypted with when the header cannot say.
constexpr int64_t kEncryptionSample = 256;
// Prefix of a refused record's reason in the loss list; the insert's exception text follows it.
constexpr const char* kRefusedReason = "Refused by the salvaged table: ";

// `name` is the table's file name with no directory and no data extension. The three paths share
// the same base.
struct TTablePaths {
  std::string name;
  std::string data;
  std::string index;
  std::string blob;
};

// Case-insensitive suffix test. An empty tail never matches, so an empty extension strips nothing.
// For example, "A.X" with tail ".x" gives true.
bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (tail.empty() || text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// The data extension is stripped only when present, so a path given with or without it yields the
// same four results.
TTablePaths PathsOf(std::string_view path, const TDataEngine& engine) {
  std::string base(path);
  if (EndsWithNoCase(base, engine.TableDataExtension())) {
    base.resize(base.size() - engine.TableDataExtension().size());
  }
  return {std::filesystem::path(base).filename().string(), base + engine.TableDataExtension(),
          base + engine.TableIndexExtension(), base + engine.TableBlobExtension()};
}

bool IsBlob(const data::TFieldDef& def) { return def.Type() == TFieldType::kBlob; }

// The password (or none) under which most of the first records carry a
// matching checksum; none wins a tie.
std::optional<TDataPassword> GuessPassword(const std::string& data_path, const TTableShape& shape,
                                           const std::vector<std::string>& passwords) {
  // Candidate 0 is "no password". Only a strictly larger match count replaces the best one, so "no
  // password" wins any tie, and among passwords the earlier one given wins.
  std::vector<std::optional<TDataPassword>> candidates{std::nullopt};
  for (const std::string& text : passwords) {
    TDataPassword password;
    password.SetPassword(text);
    candidates.emplace_back(password);
  }
  size_t best = 0;
  // Starting at -1 means candidate 0 is taken even when no record matches under any candidate.
  int64_t best_matches = -1;
  for (size_t i = 0; i < candidates.size(); ++i) {
    TSalvageRecords records(data_path, shape, candidates[i] ? &*candidates[i] : nullptr);
    int64_t matches = 0;
    // At most the first kEncryptionSample records are tried. Unreadable and deleted records score
    // nothing.
    for (int64_t n = 1; n <= std::min(records.Count(), kEncryptionSample); ++n) {
      const std::vector<uint8_t> record = records.Read(n);
      if (!record.empty() && !data::RecordDeleted(record.data()) &&
          ChecksumMatches(record, shape.fields)) {
        ++matches;
      }
    }
    if (matches > best_matches) {
      best = i;
      best_matches = matches;
    }
  }
  return candidates[best];
}

// Field numbers are 1-based. Numbers outside 1..fields.size() are dropped: numbers {2, 0} with
// three fields give only the second field's name.
std::vector<std::string> FieldNames(const TIndexDescriptor& descriptor,
                                    const std::vector<data::TFieldDef>& fields) {
  std::vector<std::string> names;
  const int count = KeyFieldListLength(descriptor);
  for (int i = 0; i < count; ++i) {
    const int16_t number = descriptor.field_numbers[static_cast<size_t>(i)];
    if (number >= 1 && static_cast<size_t>(number) <= fields.size()) {
      names.push_back(fields[static_cast<size_t>(number - 1)].name);
    }
  }
  return names;
}

// Gives the name reported in indexes_left_out; the primary slot always reports the fixed primary
// index name.
std::string IndexName(const TIndexDescriptor& descriptor, int slot) {
  return slot == index::kPrimarySlot ? std::string(index::kPrimaryIndexName) : descriptor.name;
}

// The fields are added raw, keeping their byte layout. CopyRecord relies on this when it copies
// record bytes straight into the new table's image.
TTableDefinition DefinitionOf(const TTableShape& shape, const std::optional<TIndexShape>& indexes) {
  TTableDefinition definition;
  for (const data::TFieldDef& def : shape.fields) definition.AddRawField(def);
  if (indexes) {
    std::vector<std::string> text_fields = FieldNames(indexes->text, shape.fields);
    if (!text_fields.empty()) definition.SetTextIndexFields(std::move(text_fields));
  }
  const data::TDataHeader& h = shape.header;
  definition.SetLocale(h.locale)
      .SetDescription(h.description)
      .SetUserVersion(h.user_major, h.user_minor);
  // A zero size in the header leaves the definition's default in place.
  if (h.index_page_size > 0) definition.SetIndexPageSize(h.index_page_size);
  if (h.blob_block_size > 0) definition.SetBlobBlockSize(h.blob_block_size);
  return definition;
}

// Holds one salvage. Run fills shape_, indexes_ and password_ through ReadShapes, then creates the
// target table, defines its indexes and copies the records, with result_ collecting the counts
// along the way.
class TSalvageRun {
 public:
  TSalvageRun(TDataSession& session, const TSalvageOptions& options)
      : session_(session), options_(options) {}

  TSalvageResult Run();

 private:
  void ReadShapes();
  void DefineIndexes(TDataCursor& target);
  void CopyRecords(TDataCursor& target);
  void CopyRecord(TDataCursor& target, TSalvageBlobs& blobs, int64_t record_no,
                  const std::vector<uint8_t>& record);

  TDataSession& session_;
  const TSalvageOptions& options_;
  TTablePaths source_;
  TSalvageResult result_;
  TTableShape shape_;
  std::optional<TIndexShape> indexes_;
  std::optional<TDataPassword> password_;
};

TSalvageResult TSalvageRun::Run() {
  const TDataEngine& engine = session_.DataEngine();
  source_ = PathsOf(options_.source, engine);
  result_.table_name = source_.name;
  ReadShapes();

  // The new table is created in the output directory, held exclusively, under the source's own
  // name.
  const TDirectoryScope out_dir(session_, "", options_.out_dir);
  TDataCursor target(out_dir.Get());
  target.SetTableName(source_.name);
  target.SetExclusive(true);
  TTableDefinition definition = DefinitionOf(shape_, indexes_);
  // The session is given the password before the encrypted table is created and reopened on it.
  if (password_) {
    session_.AddPassword(password_->Password());
    definition.SetPassword(password_->Password());
  }
  // Refuses an existing table of that name before anything is written.
  target.CreateTable(definition);
  // These are the new table's file paths, kept so that any failure below can discard them.
  const TTableFilePaths fresh = {
      out_dir.Get().TableFileName(source_.name, TTableFileKind::kData),
      out_dir.Get().TableFileName(source_.name, TTableFileKind::kIndex),
      out_dir.Get().TableFileName(source_.name, TTableFileKind::kBlob)};
  // The loss list path is derived from this data file path.
  result_.out_path = fresh[0];
  try {
    DefineIndexes(target);
    // The definitions are flushed and the cursor is closed and reopened, so records are inserted
    // through a cursor opened on the table with its indexes defined.
    out_dir.Get().FlushTable(*target.Table());
    target.CloseCursor();
    target.OpenCursor();
    CopyRecords(target);
    out_dir.Get().FlushTable(*target.Table(), true);
    target.CloseCursor();
  } catch (...) {
    // On any failure the new table's files are discarded and the error is rethrown. CreateTable
    // has already refused an existing table, so only files made by this run are removed.
    target.CloseCursor();
    DiscardTableFiles(fresh, false);
    throw;
  }
  return result_;
}

void TSalvageRun::ReadShapes() {
  TKnownSignatures signatures;
  signatures.engine_signature = session_.DataEngine().EngineSignature();

  // A missing data file raises 11010 naming the table, before any header is read.
  if (!std::filesystem::exists(source_.data)) RaiseTableError(VARNEX_OSENOENT, source_.name);
  std::optional<TTableShape> own =
      ReadTableShape(source_.data, source_.name, signatures, options_.passwords);
  std::optional<TTableShape> like;
  TTablePaths like_paths;
  // The like table is read only when the source header is unsound. A like table that cannot be
  // read raises 8961 naming the like table.
  if (!own && !options_.like.empty()) {
    like_paths = PathsOf(options_.like, session_.DataEngine());
    like = ReadTableShape(like_paths.data, like_paths.name, signatures, options_.passwords);
    if (!like) RaiseTableError(VARNEX_HEADERCORRUPT, like_paths.name);
  }
  if (own) {
    shape_ = std::move(*own);
    result_.fields_from = TSalvageDefinitionSource::kHeader;
    // ReadTableShape has already raised when an encrypted header matched none of the passwords, so
    // a sound header always comes with its password.
    password_ = shape_.password;
  } else if (like) {
    shape_ = std::move(*like);
    result_.fields_from = TSalvageDefinitionSource::kLike;
    // With the like table's fields, the password is guessed by reading the source's records in the
    // like table's layout.
    password_ = GuessPassword(source_.data, shape_, options_.passwords);
  } else {
    RaiseTableError(VARNEX_HEADERCORRUPT, source_.name);
  }

  const TDataPassword* password = password_ ? &*password_ : nullptr;
  // The source index file is decrypted with the source's password.
  indexes_ = ReadIndexShape(source_.index, signatures, password);
  result_.indexes_from = TSalvageDefinitionSource::kHeader;
  if (!indexes_ && !options_.like.empty()) {
    // like_paths is empty here when the source header was sound, because the like table was never
    // read.
    if (like_paths.name.empty()) like_paths = PathsOf(options_.like, session_.DataEngine());
    // The like table's index file is read with the like table's password.
    std::optional<TTableShape> like_shape;
    try {
      // When the fields came from the like table, shape_ already is its shape. Otherwise its
      // header is read now, and only engine errors (such as no matching password) are swallowed.
      like_shape = like ? std::optional<TTableShape>(shape_)
                        : ReadTableShape(like_paths.data, like_paths.name, signatures,
                                         options_.passwords);
    } catch (const EVARNEXEngineError&) {
      // A like table that does not open only leaves the default index.
    }
    if (like_shape) {
      // With fields from the like table, shape_.password is the like table's own password, not the
      // one guessed for the source's records.
      const std::optional<TDataPassword>& like_password =
          result_.fields_from == TSalvageDefinitionSource::kLike ? shape_.password
                                                                 : like_shape->password;
      indexes_ = ReadIndexShape(like_paths.index, signatures,
                                like_password ? &*like_password : nullptr);
      if (indexes_) result_.indexes_from = TSalvageDefinitionSource::kLike;
    }
  }
  if (!indexes_) result_.indexes_from = TSalvageDefinitionSource::kDefault;
}

// Slot 0 is the primary index, and a default primary is not redefined. A definition that throws
// any std::exception is named in indexes_left_out, and the remaining slots are still tried.
void TSalvageRun::DefineIndexes(TDataCursor& target) {
  if (!indexes_) return;
  TIndexFile& index = target.Table()->IndexFile();
  for (size_t slot = 0; slot < indexes_->indexes.size(); ++slot) {
    const TIndexDescriptor& descriptor = indexes_->indexes[slot];
    try {
      if (slot == index::kPrimarySlot) {
        if (!IsDefaultPrimary(descriptor)) index.DefinePrimaryIndex(descriptor);
      } else {
        index.AddSecondaryIndex(descriptor);
      }
    } catch (const std::exception&) {
      result_.indexes_left_out.push_back(IndexName(descriptor, static_cast<int>(slot)));
    }
  }
}

void TSalvageRun::CopyRecords(TDataCursor& target) {
  const TDataPassword* password = password_ ? &*password_ : nullptr;
  TSalvageRecords records(source_.data, shape_, password);
  TSalvageBlobs blobs(source_.blob, shape_.header.blob_block_size, password, source_.name);
  // Records are numbered from 1. An empty result means the read ran short and counts as skipped.
  // Deleted records are only counted, and a checksum mismatch is skipped.
  for (int64_t n = 1; n <= records.Count(); ++n) {
    const std::vector<uint8_t> record = records.Read(n);
    if (record.empty()) {
      ++result_.skipped;
    } else if (data::RecordDeleted(record.data())) {
      ++result_.deleted;
    } else if (!ChecksumMatches(record, shape_.fields)) {
      ++result_.skipped;
    } else {
      CopyRecord(target, blobs, n, record);
    }
  }
  // The counters go on from where a sound source header says they were.
  if (result_.fields_from == TSalvageDefinitionSource::kHeader) {
    if (target.LastRecordID() < shape_.header.last_record_id) {
      target.SetLastRecordID(shape_.header.last_record_id);
    }
    if (target.LastAutoIncValue() < shape_.header.last_auto_inc) {
      target.SetLastAutoIncValue(shape_.header.last_auto_inc);
    }
  }
}

void TSalvageRun::CopyRecord(TDataCursor& target, TSalvageBlobs& blobs, int64_t record_no,
                             const std::vector<uint8_t>& record) {
  TRecordImage image = target.NewRecord();
  const std::span<uint8_t> out = image.MutableBytes();
  // Only the bytes after the system area are copied, up to the shorter of the two images. The
  // RecordID and the stored hash are then carried over, because the insert keeps the ID and does
  // not recompute the hash.
  const size_t width = std::min(out.size(), record.size());
  std::memcpy(out.data() + data::kRecordSystemSize, record.data() + data::kRecordSystemSize,
              width - data::kRecordSystemSize);
  data::SetRecordIdOf(out.data(), data::RecordIdOf(record.data()));
  data::SetRecordHashOf(out.data(), data::RecordHashOf(record.data()));
  for (const data::TFieldDef& def : shape_.fields) {
    // The 9-byte BLOB slot is cleared before any value is set, so the source's block references
    // never reach the new table. A zero first byte, or no loadable value, leaves the BLOB NULL.
    if (!IsBlob(def) || def.offset + 9u > out.size()) continue;
    const bool has_value = record[def.offset] != 0 && data::LoadFieldValue(record, def, nullptr);
    std::memset(out.data() + def.offset, 0, 9);
    if (!has_value) continue;
    const std::optional<std::vector<uint8_t>> value = blobs.Read(def, record);
    // A chain that is not whole leaves the field NULL and counts as lost, and the record is still
    // inserted.
    if (!value) {
      ++result_.blobs_lost;
      continue;
    }
    ++result_.blobs_saved;
    // An empty value counts as saved but stays NULL in the cleared slot.
    if (!value->empty()) image.SetBlob(def, *value);
  }
  try {
    target.InsertRecord(image, TInsertOptions{.keep_record_id = true, .compute_hash = false,
                                              .check_constraints = false});
    ++result_.saved;
  } catch (const std::exception& e) {
    ++result_.refused;
    result_.loss_list = LossListPathFor(result_.out_path);
    AppendLossListLine(result_.loss_list, source_.name, shape_.fields,
                       TLostRecord{.record_no = static_cast<int32_t>(record_no),
                                   .image = record,
                                   .reason = std::string(kRefusedReason) + e.what()},
                       [&blobs, &record](const data::TFieldDef& def) {
                         std::optional<std::vector<uint8_t>> value = blobs.Read(def, record);
                         if (!value) throw std::runtime_error("BLOB chain is not whole");
                         return std::move(*value);
                       });
  }
}

}  // namespace

TSalvageResult SalvageTable(TDataSession& session, const TSalvageOptions& options) {
  TSalvageRun run(session, options);
  return run.Run();
}

}  // namespace varnex
