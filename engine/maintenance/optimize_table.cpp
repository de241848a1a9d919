// RunOptimize: rewrites a table compactly in the order of one
// of its indexes.
//
//  1. Nothing is created before the cursor is open and the index is known;
//     an unknown index name raises 10022.
//  2. The new table is written under a temporary name in a staging
//     directory of its own inside the session's private directory
//     (private_staging.h; the in-memory "Temp" directory for an in-memory
//     table), stale staging of dead processes being removed first: every active record in index order, defaults filling NULL
//     fields, field values, RecordID and RecordHash copied, BLOBs rewritten
//     into fresh chains; the indexes are built from sorted keys after the
//     copy (key by key as records are appended when the keys would not fit
//     the memory budget), a repeated unique key failing the optimize.
//  3. The last RecordID and the last auto-increment value of the source are
//     carried over, so the sequences continue where they were.
//  4. The new files are written back and flushed to the storage device
//     before any source file is touched; the source stays unchanged until
//     then.
//  5. The files then change places as optimize_files.h describes: on any
//     failure the source table is back under its name and the partial new
//     table is removed with the staging directory.
//  6. The source cursor is closed and the private directory released on
//     every path.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/progress_throttle.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/record_layout.h"
#include "engine/maintenance/index_bulk_rebuild.h"
#include "engine/maintenance/maintenance_scopes.h"
#include "engine/maintenance/optimize_defaults.h"
#include "engine/maintenance/optimize_errors.h"
#include "engine/maintenance/optimize_files.h"
#include "engine/maintenance/optimize_setup.h"
#include "engine/maintenance/optimize_table.h"
#include "engine/maintenance/private_staging.h"
#include "engine/platform/file_system.h"

namespace varnex {

namespace {

// The in-memory directory that holds temporary tables of in-memory tables.
constexpr const char* kMemoryTempPath = "Temp";

TTableFilePaths FilesOf(const TDataDirectory& directory, const std::string& table) {
  return {directory.TableFileName(table, TTableFileKind::kData),
          directory.TableFileName(table, TTableFileKind::kIndex),
          directory.TableFileName(table, TTableFileKind::kBlob)};
}

TTableFilePaths BackupsOf(const TDataDirectory& directory, const std::string& table) {
  const TDataEngine& engine = directory.Session().DataEngine();
  const std::string base = directory.Path() + table;
  return {base + engine.TableDataBackupExtension(), base + engine.TableIndexBackupExtension(),
          base + engine.TableBlobBackupExtension()};
}

bool IsAutoInc(const data::TFieldDef& def) {
  return def.Type() == TFieldType::kInteger && def.sub_type == SubTypeCode(TFieldSubType::kAutoInc);
}

// One source field that is copied: its definition, the definition the
// source's lookup by number finds (the one its value is read with) and the
// target's.
struct TFieldCopy {
  const data::TFieldDef* def;
  const data::TFieldDef* lookup;
  const data::TFieldDef* to;
};

// The fields a record copy takes, worked out once per optimize.
std::vector<TFieldCopy> FieldCopies(const TDataCursor& source, const TDataCursor& target) {
  std::vector<TFieldCopy> copies;
  for (const data::TFieldDef& def : source.FieldDefs()) {
    if (def.IsHidden() || def.computed) continue;
    const data::TFieldDef* to = target.FieldDef(def.FieldNo());
    if (to == nullptr) continue;
    copies.push_back({&def, source.FieldDef(def.FieldNo()), to});
  }
  return copies;
}

// Copies one source record into a new record of the target table and
// appends it. Returns true when an auto-increment field was NULL (and so
// receives a new value when posted).
bool CopyRecord(TDataCursor& source, TDataCursor& target, const std::vector<TFieldCopy>& fields,
                int32_t record_no, bool skip_indexes) {
  TRecordImage image = target.NewRecord();
  ApplyFieldDefaults(image, target.FieldDefs());
  bool auto_inc_filled = false;
  {
    TPinnedRecord record = source.ReadPhysicalRecord(record_no);
    const std::span<const uint8_t> bytes = record.Bytes();
    const std::span<uint8_t> out = image.MutableBytes();
    for (const TFieldCopy& field : fields) {
      const data::TFieldDef& def = *field.def;
      const data::TFieldDef* to = field.to;
      bool is_null = true;
      if (field.lookup != nullptr) {
        is_null = !data::LoadFieldValue(bytes, *field.lookup, nullptr);
      } else {
        source.GetFieldValue(def.FieldNo(), bytes, is_null, nullptr);  // raises
      }
      if (is_null) {
        if (IsAutoInc(def) && !data::LoadFieldValue(out, *to, nullptr)) auto_inc_filled = true;
        continue;
      }
      if (def.Type() == TFieldType::kBlob) {
        image.SetBlob(*to, source.ReadBlobValue(def.FieldNo(), bytes));
        continue;
      }
      const size_t width = size_t{def.physical_size} + 1;  // null flag and data
      if (def.offset + width > bytes.size() || to->offset + width > out.size()) continue;
      std::memcpy(out.data() + to->offset, bytes.data() + def.offset, width);
    }
    data::SetRecordIdOf(out.data(), data::RecordIdOf(bytes.data()));
    data::SetRecordHashOf(out.data(), data::RecordHashOf(bytes.data()));
  }
  target.InsertRecord(image, TInsertOptions{.keep_record_id = true, .compute_hash = false,
                                            .skip_indexes = skip_indexes,
                                            .check_constraints = false});
  return auto_inc_filled;
}

}  // namespace

void RunOptimize(TDataCursor& cursor, const TOptimizeOptions& options) {
  const std::string& index_name = options.index_name;
  cursor.CheckNotActive();
  cursor.CheckExclusive();
  cursor.CommitPending();
  cursor.OpenCursor();
  TCursorCloser close_source(cursor);
  cursor.CheckNotReadOnly();
  const std::string& table_name = cursor.TableName();
  TDataDirectory& directory = cursor.Directory();
  TDataSession& session = cursor.Session();

  uint8_t slot = kPrimaryIndexSlot;
  if (!data::TrimBlanks(index_name).empty()) {
    const std::optional<int> found = cursor.Table()->IndexFile().FindIndex(index_name);
    if (!found) {
      RaiseEngineError(VARNEX_INVALIDINDEXNAME,
                       TErrorContext{.table = table_name, .index = index_name});
    }
    slot = static_cast<uint8_t>(*found);
  }
  cursor.SetActiveIndex(slot);

  const bool in_memory = directory.InMemory();
  std::optional<TStagingDirectory> staging;
  if (!in_memory) {
    const std::string base = session.PrivateDir().empty() ? platform::FileSystem().CurrentDirectory()
                                                            : session.PrivateDir();
    RemoveStaleStaging(base);
    staging.emplace(base, table_name);
  }
  const TDirectoryScope temp_dir(session, in_memory ? kMemoryDirectoryName : "",
                                 in_memory ? kMemoryTempPath : staging->Path());
  const std::string temp_name =
      TemporaryTableName(platform::FileSystem().CurrentThreadId(),
                         [&temp_dir](const std::string& name) { return temp_dir.Get().TableExists(name); });
  const TTableFilePaths fresh = FilesOf(temp_dir.Get(), temp_name);

  // The sink outlives the close of the cursor: the final 100 is reported
  // once the files are in place.
  TProgressThrottle progress(cursor.ProgressStepSize(), [&options](int32_t percent_done) {
    options.sink.Progress("", percent_done);
  });
  TDataCursor target(temp_dir.Get());
  target.SetTableName(temp_name);
  target.SetExclusive(true);
  try {
    target.CreateTable(OptimizeDefinition(*cursor.Table()));
    CopyIndexDescriptors(cursor.Table()->IndexFile(), target.Table()->IndexFile());
    temp_dir.Get().FlushTable(*target.Table());
    // Reopen so that the keys follow the copied index descriptors.
    target.CloseCursor();
    target.OpenCursor();

    const uint64_t total = cursor.IndexKeyCount();
    // The indexes are loaded from sorted keys once the records are in,
    // instead of key by key.
    bool auto_inc_filled = false;
    uint64_t k = 1;
    const std::vector<TFieldCopy> fields = FieldCopies(cursor, target);
    for (int32_t record_no = cursor.FirstInIndex(); record_no != 0;
         record_no = cursor.NextInIndex(), ++k) {
      auto_inc_filled = CopyRecord(cursor, target, fields, record_no, true) || auto_inc_filled;
      progress.Advance(static_cast<int64_t>(k), static_cast<int64_t>(total));
    }
    BuildIndexesBottomUp(target);
    target.SetLastRecordID(cursor.LastRecordID());
    // Values handed to NULL auto-increment fields during the copy must not
    // be issued again.
    if (!auto_inc_filled) target.SetLastAutoIncValue(cursor.LastAutoIncValue());

    temp_dir.Get().FlushTable(*target.Table(), true);
    target.CloseCursor();
    FlushTableFiles(fresh, in_memory, table_name);

    TTableReplacement replacement;
    replacement.table_name = table_name;
    replacement.in_memory = in_memory;
    replacement.source = FilesOf(directory, table_name);
    replacement.backup = BackupsOf(directory, table_name);
    replacement.fresh = fresh;
    replacement.delete_source = options.delete_original;
    cursor.CloseCursor();
    ReplaceTableFiles(replacement);
  } catch (const EVARNEXEngineError& e) {
    target.CloseCursor();
    DiscardTableFiles(fresh, in_memory);
    // The temporary table is no name the user knows.
    if (NamesTable(e, temp_name)) RaiseNamingTable(e, table_name);
    throw;
  } catch (...) {
    target.CloseCursor();
    DiscardTableFiles(fresh, in_memory);
    throw;
  }
  progress.Finish();
}

}  // namespace varnex
