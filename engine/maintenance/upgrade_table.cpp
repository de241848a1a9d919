// RunUpgrade: converts a table of an older format version into the current
// one, in the phases of TUpgradeRun.
//
//  1. The old files are only read. The new data and BLOB files are written
//     under unique temporary names in a staging directory of their own
//     inside the session's private directory (the system's temporary
//     directory when that is empty; private_staging.h) and flushed to disk.
//  2. Only when every new file is complete do the files change places: the
//     old files go to the upgrade extensions (older files of those names are
//     deleted first) and the new ones take the table's names, all undone on
//     a failure (optimize_files.h). The data file is never replaced alone,
//     so a table is never left with a new data file and an old BLOB file.
//  3. Any failure before that removes the temporary files and leaves the
//     table's files as they were.
//  4. A table whose old layout this engine cannot read is refused before
//     anything is written: one log line says why and 12035 (or 8961 for a
//     damaged header) is raised naming the table.
//  5. The converted table then goes through repair with a forced index
//     rebuild, whose lines appear inside the upgrade's log.
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/base/progress_throttle.h"
#include "engine/blob/blob_format.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "engine/maintenance/optimize_files.h"
#include "engine/maintenance/private_staging.h"
#include "engine/maintenance/upgrade_conversion.h"
#include "engine/maintenance/upgrade_file.h"
#include "engine/maintenance/upgrade_messages.h"
#include "engine/maintenance/upgrade_table.h"
#include "engine/maintenance/verify_repair.h"
#include "engine/platform/scoped_handle.h"

namespace varnex {
namespace {

using upgrade::TUpgradeFile;

// Stepped progress of one upgrade phase, announced with 0.
TProgressThrottle StepProgress(TDataCursor& cursor, TMaintenanceSink& sink, std::string step) {
  TProgressThrottle progress(cursor.ProgressStepSize(),
                             [&sink, step = std::move(step)](int32_t percent_done) {
                               sink.Progress(step, percent_done);
                             });
  progress.Start();
  return progress;
}

// Temporary files removed unless the upgrade took them over.
class TTemporaryFiles {
 public:
  ~TTemporaryFiles() {
    if (!kept_) DiscardTableFiles(paths_, false);
  }
  TTableFilePaths paths_;
  bool kept_ = false;
};

std::string PrivateDirOf(TDataSession& session) {
  std::string dir = session.PrivateDir();
  if (dir.empty()) dir = platform::FileSystem().TempPath();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string UniqueTempName(const std::string& dir, const std::string& extension) {
  const std::string base = "upg" + std::to_string(platform::FileSystem().CurrentThreadId() % 100000);
  for (uint32_t n = 0;; ++n) {
    std::string path = dir + base + "_" + std::to_string(n) + extension;
    if (!platform::FileSystem().GetAttributes(path).exists) return path;
  }
}

[[noreturn]] void Refuse(TDataCursor& cursor, TMaintenanceSink& sink, const std::string& reason,
                         uint16_t code) {
  sink.Log(upgrade::RefusedLine(cursor.TableName(), reason));
  RaiseTableError(code, cursor.TableName());
}

struct TOldBlobFile {
  bool exists = false;
  int64_t size = 0;
};

TOldBlobFile InspectBlobFile(const std::string& path, const std::string& table) {
  TOldBlobFile info;
  if (!platform::FileSystem().GetAttributes(path).exists) return info;
  TUpgradeFile file(table);
  file.OpenForReading(path);
  info.exists = true;
  info.size = file.Size();
  return info;
}

std::vector<uint8_t> NewDataHeader(const upgrade::TOldDataHeader& old,
                                   const upgrade::TConversionPlan& plan, int32_t record_count,
                                   int32_t last_blob_id, int32_t blob_block_size,
                                   const TMd5Digest& signature) {
  std::vector<uint8_t> h(data::kDataHeaderSize, 0);
  EncodeInt32(h.data() + data::kHdrChangeCount, 1);
  h[data::kHdrVersion] = upgrade::kCurrentVersion;
  std::copy(signature.begin(), signature.end(), h.begin() + data::kHdrSignature);
  const uint32_t free_head =
      old.first_free <= static_cast<uint32_t>(record_count) ? old.first_free : 0;
  EncodeFixed32(h.data() + data::kHdrFreeHead, free_head);
  EncodeInt32(h.data() + data::kHdrNextRecordNo, record_count + 1);
  EncodeInt32(h.data() + data::kHdrLastRecordId, old.last_assigned);
  EncodeInt32(h.data() + data::kHdrLastAutoInc, old.last_assigned);
  EncodeInt32(h.data() + data::kHdrRecordCount, 0);
  EncodeFixed16(h.data() + data::kHdrRecordSize, static_cast<uint16_t>(plan.record_size));
  EncodeFixed16(h.data() + data::kHdrFieldCount, static_cast<uint16_t>(plan.fields.size()));
  EncodeInt16(h.data() + data::kHdrBlobFieldCount, static_cast<int16_t>(plan.blob_field_count));
  EncodeInt32(h.data() + data::kHdrBlobBlockSize, blob_block_size);
  EncodeInt32(h.data() + data::kHdrLastBlobId, last_blob_id);
  EncodeInt32(h.data() + data::kHdrIndexPageSize, upgrade::kNewIndexPageSize);
  std::copy(old.last_update.begin(), old.last_update.end(), h.begin() + data::kHdrLastUpdate);
  return h;
}

// Converts the BLOB file of a version 5 table (current block layout):
// header version and signature renewed, blocks copied into blocks of the
// rounded size. Returns the number of blocks.
int64_t CopyBlobFile(TDataCursor& cursor, TMaintenanceSink& sink, const std::string& from,
                     const std::string& to,
                     int32_t old_block_size, int32_t new_block_size,
                     const TMd5Digest& signature) {
  const std::string& table = cursor.TableName();
  TUpgradeFile in(table);
  in.OpenForReading(from);
  const int64_t size = in.Size();
  std::vector<uint8_t> header(kBlobHeaderSize, 0);
  if (size >= static_cast<int64_t>(kBlobHeaderSize)) in.ReadAt(0, header);
  const int64_t blocks =
      size > static_cast<int64_t>(kBlobHeaderSize) && old_block_size > 0
          ? (size - static_cast<int64_t>(kBlobHeaderSize)) / old_block_size
          : 0;
  header[kBlobVersionOffset] = upgrade::kCurrentVersion;
  std::copy(signature.begin(), signature.end(), header.begin() + kBlobSignatureOffset);
  EncodeInt32(header.data() + kBlobNextBlockOffset, static_cast<int32_t>(blocks + 1));
  if (DecodeInt32(header.data() + kBlobFreeHeadOffset) > blocks) {
    EncodeInt32(header.data() + kBlobFreeHeadOffset, 0);
  }
  TUpgradeFile out(table);
  out.Create(to);
  out.Append(header);
  sink.Log(upgrade::BlobHeaderDoneLine(table));
  TProgressThrottle progress = StepProgress(cursor, sink, upgrade::BlobBlocksStep(table));
  std::vector<uint8_t> block(static_cast<size_t>(new_block_size), 0);
  for (int64_t n = 0; n < blocks; ++n) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    in.ReadAt(static_cast<int64_t>(kBlobHeaderSize) + n * old_block_size,
              std::span(block.data(), static_cast<size_t>(old_block_size)));
    out.Append(block);
    progress.Advance(n + 1, blocks);
  }
  progress.Finish();
  out.FlushAndClose();
  sink.Log(upgrade::BlobBlocksDoneLine(blocks, table));
  return blocks;
}

// A fresh BLOB file without blocks, for tables whose old BLOB file holds
// none (or is missing).
void WriteEmptyBlobFile(TDataCursor& cursor, TMaintenanceSink& sink, const std::string& to,
                        const TMd5Digest& signature) {
  const std::string& table = cursor.TableName();
  std::vector<uint8_t> header(kBlobHeaderSize, 0);
  header[kBlobVersionOffset] = upgrade::kCurrentVersion;
  std::copy(signature.begin(), signature.end(), header.begin() + kBlobSignatureOffset);
  EncodeInt32(header.data() + kBlobNextBlockOffset, 1);
  TUpgradeFile out(table);
  out.Create(to);
  out.Append(header);
  out.FlushAndClose();
  sink.Log(upgrade::BlobHeaderDoneLine(table));
  TProgressThrottle progress = StepProgress(cursor, sink, upgrade::BlobBlocksStep(table));
  progress.Finish();
  sink.Log(upgrade::BlobBlocksDoneLine(0, table));
}

// The upgrade of one table, phase by phase.
class TUpgradeRun {
 public:
  TUpgradeRun(TDataCursor& cursor, const TUpgradeOptions& options)
      : cursor_(cursor),
        sink_(options.sink),
        table_(cursor.TableName()),
        directory_(cursor.Directory()),
        engine_(cursor.Session().DataEngine()),
        old_data_(table_),
        new_data_(table_) {}

  void Run();

 private:
  [[noreturn]] void Refuse(const std::string& reason, uint16_t code) {
    varnex::Refuse(cursor_, sink_, reason, code);
  }
  // The checks of the cursor and the table's files, before anything is read.
  void Start();
  // Reads the old header and definitions and plans the conversion; false
  // when there is nothing to convert (already current, or newer). Refuses a
  // table it cannot convert before anything is written.
  bool ReadOldTable();
  // The staging directory and the new data file's temporary name.
  void Stage();
  void FieldDefsPhase();
  // Records first, so the header can carry the last BLOB identifier they
  // hold; the header goes in last, over the placeholder.
  void RecordsPhase();
  void WriteDataHeader(const std::vector<uint8_t>& header);
  void BlobPhase();
  // Every new file is complete: the files change places.
  void SwapPhase();

  TDataCursor& cursor_;
  TMaintenanceSink sink_;
  const std::string table_;
  TDataDirectory& directory_;
  const TDataEngine& engine_;
  TTableFilePaths files_;
  TTableFilePaths upgrade_names_;

  // Declared first so the temporary files go before their directory, and
  // the files are closed before either.
  std::optional<TStagingDirectory> staging_;
  TTemporaryFiles temporary_;
  upgrade::TUpgradeFile old_data_;
  upgrade::TUpgradeFile new_data_;

  int64_t old_size_ = 0;
  upgrade::TOldDataHeader old_;
  TOldBlobFile old_blob_;
  int64_t defs_end_ = 0;
  upgrade::TConversionPlan plan_;
  std::vector<std::string> def_lines_;
  int32_t new_block_size_ = 0;
  std::string staging_dir_;
  int32_t record_count_ = 0;
};

void TUpgradeRun::Run() {
  Start();
  if (!ReadOldTable()) return;
  Stage();
  FieldDefsPhase();
  RecordsPhase();
  BlobPhase();
  SwapPhase();
  RunVerifyRepair(cursor_, TVerifyRepairOptions{
                              .verify = false, .upgrading = true, .force_index_rebuild = true,
                              .sink = sink_});
  sink_.Log(upgrade::CompletedLine(table_));
}

void TUpgradeRun::Start() {
  cursor_.CommitPending();
  cursor_.CheckNotActive();
  cursor_.CheckExclusive();
  cursor_.CheckNotReadOnly();
  directory_.RecoverTable(table_);
  if (sink_.HasLog()) {
    for (const std::string& line : directory_.TakeNotes(table_)) sink_.Log(line);
  }
  files_ = {directory_.TableFileName(table_, TTableFileKind::kData),
            directory_.TableFileName(table_, TTableFileKind::kIndex),
            directory_.TableFileName(table_, TTableFileKind::kBlob)};
  const std::string base = directory_.Path() + table_;
  upgrade_names_ = {base + engine_.TableDataUpgradeExtension(),
                    base + engine_.TableIndexUpgradeExtension(),
                    base + engine_.TableBlobUpgradeExtension()};
  if (directory_.InMemory()) Refuse("in-memory tables have no older versions", VARNEX_OLDVERSION);
}

bool TUpgradeRun::ReadOldTable() {
  old_data_.OpenForReading(files_[0]);
  old_size_ = old_data_.Size();
  std::array<uint8_t, upgrade::kOldHeaderReadSize> head{};
  if (old_size_ < static_cast<int64_t>(upgrade::kOldHeaderSize)) {
    Refuse("the data file is shorter than its header", VARNEX_HEADERCORRUPT);
  }
  old_data_.ReadAt(0, head);
  old_ = upgrade::DecodeOldDataHeader(head);
  if (old_.version == upgrade::kCurrentVersion) {
    sink_.Log(upgrade::AlreadyCurrentLine(table_));
    return false;
  }
  if (old_.version > upgrade::kCurrentVersion) {
    sink_.Log(upgrade::HigherVersionLine(table_));
    return false;
  }
  old_blob_ = InspectBlobFile(files_[2], table_);
  const upgrade::TOldFiles old_files{
      .index_file_exists = platform::FileSystem().GetAttributes(files_[1]).exists,
      .blob_file_exists = old_blob_.exists,
      .blob_file_size = old_blob_.size};
  if (const auto reason = upgrade::RefusalReason(old_, old_files)) {
    Refuse(*reason, VARNEX_OLDVERSION);
  }
  defs_end_ = static_cast<int64_t>(upgrade::kOldHeaderSize) +
              static_cast<int64_t>(old_.field_count) * upgrade::kOldFieldDefSize;
  if (old_.field_count == 0 || old_.field_count > 1024 || defs_end_ > old_size_) {
    Refuse("the old header's field count is damaged", VARNEX_HEADERCORRUPT);
  }
  std::vector<uint8_t> old_def_bytes(static_cast<size_t>(defs_end_) - upgrade::kOldHeaderSize);
  old_data_.ReadAt(static_cast<int64_t>(upgrade::kOldHeaderSize), old_def_bytes);
  std::vector<data::TFieldDef> old_defs;
  for (size_t i = 0; i < old_.field_count; ++i) {
    old_defs.push_back(
        data::DecodeFieldDef(old_def_bytes.data() + i * upgrade::kOldFieldDefSize));
  }
  if (const auto reason = upgrade::PlanConversion(old_, old_defs, plan_, def_lines_)) {
    Refuse(*reason, VARNEX_HEADERCORRUPT);
  }
  new_block_size_ = upgrade::RoundUpBlockSize(old_.blob_block_size);
  if (plan_.blob_field_count > 0 && !IsValidBlobBlockSize(new_block_size_)) {
    Refuse("the old BLOB block size is damaged", VARNEX_HEADERCORRUPT);
  }
  // Files the user made read-only are not replaced behind their back:
  // refused before anything is logged or written.
  for (const std::string& path : files_) {
    const platform::TFileAttributes attributes = platform::FileSystem().GetAttributes(path);
    if (attributes.exists && attributes.read_only) RaiseTableError(VARNEX_OSEACCES, table_);
  }
  return true;
}

void TUpgradeRun::Stage() {
  sink_.Log(upgrade::StartedLine(table_));
  const std::string base = PrivateDirOf(cursor_.Session());
  RemoveStaleStaging(base);
  staging_.emplace(base, table_);
  staging_dir_ = staging_->Path();
  temporary_.paths_[0] = UniqueTempName(staging_dir_, engine_.TableDataExtension());
}

void TUpgradeRun::FieldDefsPhase() {
  const int64_t in_file = (old_size_ - defs_end_) / old_.record_length;
  record_count_ = static_cast<int32_t>(
      std::min<int64_t>(in_file, old_.next_record_no > 0 ? old_.next_record_no - 1 : 0));
  {
    TProgressThrottle progress = StepProgress(cursor_, sink_, upgrade::FieldDefsStep(table_));
    const auto field_count = static_cast<int64_t>(plan_.fields.size());
    for (int64_t i = 1; i <= field_count; ++i) progress.Advance(i, field_count);
    progress.Finish();
  }
  for (const std::string& line : def_lines_) sink_.Log(line);

  new_data_.Create(temporary_.paths_[0]);
  std::vector<uint8_t> defs_block(plan_.defs.size() * data::kFieldDefSize, 0);
  for (size_t i = 0; i < plan_.defs.size(); ++i) {
    data::EncodeFieldDef(plan_.defs[i], defs_block.data() + i * data::kFieldDefSize);
  }
  std::vector<uint8_t> placeholder(data::kDataHeaderSize, 0);
  new_data_.Append(placeholder);
  new_data_.Append(defs_block);
  sink_.Log(upgrade::FieldDefsDoneLine(table_));
}

void TUpgradeRun::RecordsPhase() {
  int32_t last_blob_id = 0;
  {
    TProgressThrottle progress = StepProgress(cursor_, sink_, upgrade::RecordsStep(table_));
    std::vector<uint8_t> old_record(old_.record_length);
    std::vector<uint8_t> record(plan_.record_size);
    for (int32_t n = 1; n <= record_count_; ++n) {
      old_data_.ReadAt(defs_end_ + int64_t{n - 1} * old_.record_length, old_record);
      upgrade::ConvertRecord(plan_, n, old_record, record);
      for (const data::TFieldDef& def : plan_.defs) {
        if (IsBlobType(def.type)) {
          last_blob_id = std::max(
              last_blob_id, DecodeInt32(record.data() + def.DataOffset() + kBlobRefBlobIdOffset));
        }
      }
      new_data_.Append(record);
      progress.Advance(n, record_count_);
    }
    progress.Finish();
  }
  if (old_.version <= upgrade::kLastBlobOffsetOnlyVersion) {
    last_blob_id = plan_.blob_field_count * record_count_;
  }
  const std::vector<uint8_t> header = NewDataHeader(
      old_, plan_, record_count_, last_blob_id, new_block_size_, engine_.SignatureDigest());
  new_data_.FlushAndClose();
  WriteDataHeader(header);
  sink_.Log(upgrade::RecordsDoneLine(record_count_, table_));
  old_data_.Close();
}

void TUpgradeRun::WriteDataHeader(const std::vector<uint8_t>& header) {
  platform::TFileSystem& fs = platform::FileSystem();
  platform::TScopedHandle h(fs.OpenFile(temporary_.paths_[0], platform::TAccess::kReadWrite,
                                        platform::TShare::kExclusive));
  bool ok = h.Valid() && fs.Seek(h.Get(), 0, platform::TSeekOrigin::kBegin) == 0 &&
            fs.Write(h.Get(), header.data(), static_cast<int64_t>(header.size())) ==
                static_cast<int64_t>(header.size()) &&
            fs.FlushFile(h.Get());
  ok = h.Close() && ok;
  if (!ok) RaiseTableError(VARNEX_WRITEERR, table_);
}

void TUpgradeRun::BlobPhase() {
  if (plan_.blob_field_count <= 0) return;
  temporary_.paths_[2] = UniqueTempName(staging_dir_, engine_.TableBlobExtension());
  if (old_.version > upgrade::kLastByteOffsetVersion && old_blob_.exists) {
    CopyBlobFile(cursor_, sink_, files_[2], temporary_.paths_[2], old_.blob_block_size,
                 new_block_size_, engine_.SignatureDigest());
  } else {
    WriteEmptyBlobFile(cursor_, sink_, temporary_.paths_[2], engine_.SignatureDigest());
  }
}

void TUpgradeRun::SwapPhase() {
  TTableReplacement replacement;
  replacement.table_name = table_;
  replacement.source = {files_[0], "", temporary_.paths_[2].empty() ? "" : files_[2]};
  replacement.backup = {upgrade_names_[0], "", upgrade_names_[2]};
  replacement.fresh = temporary_.paths_;
  replacement.operation = "upgrade";
  ReplaceTableFiles(replacement);
  temporary_.kept_ = true;
}

}  // namespace

void RunUpgrade(TDataCursor& cursor, const TUpgradeOptions& options) {
  TUpgradeRun run(cursor, options);
  run.Run();
}

}  // namespace varnex
