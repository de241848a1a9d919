/*
 * Reads, checks, creates and updates the header and field definitions of a table's data file, and
 * manages its fixed-size records as the buffered file's units. Open reads the header, checks it,
 * then reads the definitions; any failure closes the file and clears the image. Header edits stay
 * in header_, flagged by header_changed_, until WriteHeader stores them, and definition edits wait
 * for WriteFieldDefs. Deleted records form a free chain whose head is in the header:
 * AllocateRecord pops it before appending at next_record_no, and FreeRecord pushes onto it.
 */
#include "engine/data/data_file.h"
#include "engine/base/short_string.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/crypto/file_signature.h"
#include "engine/crypto/md5.h"
#include "engine/data/value_text.h"

namespace varnex::data {

namespace {

// Only a to z are mapped; every other byte compares as it is, whatever the C locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.empty() || text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (UpperAscii(tail[i]) != UpperAscii(suffix[i])) return false;
  }
  return true;
}
}  // namespace

TDataFile::TDataFile(TFileRegistry& registry, TDataFileOwner& owner)
    : TBufferedFile(registry, owner), data_owner_(&owner) {}

TDataFile::TDataFile(TDataFileOwner& owner) : TBufferedFile(owner), data_owner_(&owner) {}

TDataFile::~TDataFile() = default;

// Every error the data file raises carries the owner's table name.
void TDataFile::Raise(uint16_t code) const { RaiseTableError(code, data_owner_->TableName()); }

// Resets the header, definitions and both change flags, so no stale image survives into a new open
// or create, or past a failed one.
void TDataFile::ClearImage() {
  header_ = TDataHeader{};
  header_changed_ = false;
  defs_.clear();
  defs_changed_ = false;
}

template <typename T, typename V>
void TDataFile::SetMember(T& member, V value) {
  // The comparison is made after the cast, so a value that converts to the stored one is no change
  // and leaves the change counter alone.
  if (member == static_cast<T>(value)) return;
  member = static_cast<T>(value);
  MarkHeaderChanged();
}

// ---- TEngineFile slots ----

std::string TDataFile::GetFileName() const {
  std::string_view name = FileName();
  // Both "/" and "\" end the directory part here. Example: "db\Orders.DAT" with a data extension
  // of ".dat" gives "Orders".
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  const std::string& ext = data_owner_->EngineSettings().table_data_extension;
  if (EndsWithNoCase(name, ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

void TDataFile::Open() {
  ClearImage();
  TBufferedFile::Open();
  try {
    ReadHeader();
    // A version below kFirstUnknownVersion is an older format; any other mismatch is reported as a
    // bad signature.
    if (header_.version != kCurrentVersion) {
      Raise(header_.version < kFirstUnknownVersion ? VARNEX_OLDVERSION : VARNEX_BADSIGNATURE);
    }
    if (!IsAcceptedSignature(header_.signature, data_owner_->EngineSettings().signature)) {
      Raise(VARNEX_BADSIGNATURE);
    }
    // In a maintenance open an oversized count passes here, and ReadFieldDefs then reads no
    // definitions.
    if (header_.field_count > kMaxFieldCount && !maintenance_open_) Raise(VARNEX_HEADERCORRUPT);
    // An encrypted table opens only if the owner finds a password that matches the 16-byte check
    // in the header.
    if (header_.encrypted &&
        !data_owner_->FindPassword(std::span<const uint8_t, 16>(header_.password_check))) {
      Raise(VARNEX_NOTSUFFTABLERIGHTS);
    }
    ReadFieldDefs();
    ResetCache();
  } catch (...) {
    TBufferedFile::Close();
    ClearImage();
    throw;
  }
}

void TDataFile::Close() {
  // header_ is kept as it was; only the definitions and their change flag are cleared.
  TBufferedFile::Close();
  defs_.clear();
  defs_changed_ = false;
}

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  ClearImage();
  // Only the image is set up; header_changed_ = true makes the next WriteHeader store it.
  header_.version = kCurrentVersion;
  header_.signature = FileSignatureDigest(data_owner_->EngineSettings().signature);
  header_.next_record_no = 1;
  header_changed_ = true;
}

// ---- TBufferedFile slots ----

std::unique_ptr<TBuffer> TDataFile::NewBuffer() { return std::make_unique<TRecord>(*this); }

void TDataFile::CheckAppend() {
  // Appending is refused once the last physical record number reaches the configured maximum,
  // before the base check runs.
  if (LastUnitNumber() >= data_owner_->EngineSettings().MaxRecordCount()) {
    Raise(VARNEX_TABLEFULL);
  }
  TBufferedFile::CheckAppend();
}

void TDataFile::IncUnitCount() {
  // next_record_no is one past the last physical record, so each appended record moves it on and
  // marks the header changed.
  ++header_.next_record_no;
  MarkHeaderChanged();
}

int32_t TDataFile::MaxBufferCount() const {
  const TEngineSettings& s = data_owner_->EngineSettings();
  return BufferCountLimit(s.max_table_data_buffer_size, s.max_table_data_buffer_count, UnitSize());
}

// Half the cache, but at least 1. Example: a capacity of 7 gives 3, and a capacity of 1 gives 1
// rather than 0.
int32_t TDataFile::ReadAheadLimit() const { return std::max(1, CacheCapacity() / 2); }

int32_t TDataFile::ReadAheadCount(TDataCursor* cursor, TReadDirection direction) {
  if (cursor == nullptr || direction == TReadDirection::kNone || read_ahead_query_ == nullptr) {
    return 1;
  }
  // The cursor's answer is clamped to 1..limit; raising the limit to at least 1 keeps the low
  // bound of std::clamp no greater than the high bound.
  return std::clamp(read_ahead_query_(cursor, direction), 1, std::max(1, CurrentReadAheadLimit()));
}

void TDataFile::ReadHeader() {
  std::array<uint8_t, kDataHeaderSize> image{};
  int64_t got = 0;
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    // A short read is allowed here so that a file smaller than a header is caught by the count
    // check below.
    got = ReadBuffer(image.data(), static_cast<int64_t>(image.size()), /*allow_short=*/true);
  }
  // A file shorter than a header is no table at all.
  if (got < static_cast<int64_t>(image.size())) Raise(VARNEX_BADSIGNATURE);
  header_ = DecodeDataHeader(image.data());
  // The image now matches the disk, so no changes are pending.
  header_changed_ = false;
}

bool TDataFile::WriteHeader(bool force) {
  if (!force && !header_changed_) return false;
  // Each stored write moves the change counter, which is how HeaderChanged detects a header
  // rewritten on disk.
  ++header_.change_count;
  header_.last_update = StoredLastUpdate(NowAsDateTime());
  std::array<uint8_t, kDataHeaderSize> image{};
  EncodeDataHeader(header_, header_changed_, image.data());
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
  data_owner_->MarkWritten();
  header_changed_ = false;
  return true;
}

// The counter moves at once, so ChangeCount reflects edits that are not yet written.
void TDataFile::MarkHeaderChanged() {
  ++header_.change_count;
  header_changed_ = true;
}

void TDataFile::EmptyFile() {
  // Buffers are dropped before the file is emptied, and the counters then restart as for a new
  // file: next physical record 1, empty free chain, all IDs 0.
  DropAll();
  TBufferedFile::EmptyFile();
  header_.change_count = 0;
  header_.free_head = 0;
  header_.next_record_no = 1;
  header_.last_record_id = 0;
  header_.last_auto_inc = 0;
  header_.record_count = 0;
  header_changed_ = true;
}

void TDataFile::VerifyHeader() {
  if (header_.locale != 0 && !data_owner_->ValidLocale(header_.locale)) {
    Raise(VARNEX_CANNOTLOADLDDRV);
  }
  // running is the offset the next stored field must have: the system bytes first, then each
  // stored field's physical size plus one byte. Example: at offset S, a field of physical size 4
  // puts the next field at S+5.
  int64_t running = kRecordSystemSize;
  for (size_t i = 0; i < defs_.size(); ++i) {
    const TFieldDef& d = defs_[i];
    const bool bad_name = d.stored_name_length < 1 || d.stored_name_length > kFieldNameMax ||
                          !IsValidNameStart(UpperAscii(d.name[0]));
    bool duplicate = false;
    // Each field is compared with every earlier one, by name and by number.
    for (size_t j = 0; j < i && !duplicate; ++j) {
      duplicate = SameName(defs_[j].name, d.name) || defs_[j].number == d.number;
    }
    // A type without a declared size must have size 0.
    const uint16_t max_size = HasDeclaredSize(d.type) ? MaxDeclaredSize(d.sub_type) : 0;
    // Any single failure marks the header corrupt. Decimals are allowed only on BCD fields, and
    // field numbers must run 1, 2, 3 in list order.
    if (bad_name || duplicate || d.type == 0 || d.size > max_size ||
        !IsValidValueText(d.type, d.default_value) || !IsValidValueText(d.type, d.min_value) ||
        !IsValidValueText(d.type, d.max_value) ||
        (d.decimals != 0 && d.type != TypeCode(TFieldType::kBcd)) ||
        d.physical_size != PhysicalFieldSize(d.type, d.sub_type, d.size) ||
        (!d.computed && d.offset != running) || d.number != i + 1) {
      Raise(VARNEX_HEADERCORRUPT);
    }
    if (!d.computed) running += d.physical_size + 1;
  }
  if (!IsValidBlobBlockSize(header_.blob_block_size) || !IsValidIndexPageSize(header_.index_page_size)) {
    Raise(VARNEX_HEADERCORRUPT);
  }
  const int64_t record_size = header_.record_size;
  // The rounded sum of stored field sizes must equal the stored record size exactly.
  if (static_cast<int64_t>(RoundRecordSize(static_cast<size_t>(running))) != record_size) {
    Raise(VARNEX_HEADERCORRUPT);
  }
  // The record size is at least 32 here, so the divisions are safe.
  const int64_t file_size = GetFileSize();
  const int64_t data_start = HeaderSize();
  // A file that ends inside the header counts as zero data bytes rather than a negative count.
  const int64_t data_bytes = file_size > data_start ? file_size - data_start : 0;
  if (data_bytes % record_size != 0) Raise(VARNEX_HEADERCORRUPT);
  const int64_t records = data_bytes / record_size;
  // Example: record size 64 and 640 data bytes give 10 records, so next_record_no must be 11 and
  // the free head at most 10.
  if (header_.next_record_no != records + 1 || header_.free_head > records) {
    Raise(VARNEX_HEADERCORRUPT);
  }
}

// Rereads the on-disk header; when its change counter differs from the in-memory one, the whole
// image is replaced and any unwritten local header edits are discarded.
bool TDataFile::HeaderChanged() {
  std::array<uint8_t, kDataHeaderSize> image{};
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    ReadBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
  // Only the counter is decoded first, so an unchanged header needs no full decode.
  if (DecodeInt32(image.data() + kHdrChangeCount) == header_.change_count) return false;
  header_ = DecodeDataHeader(image.data());
  header_changed_ = false;
  return true;
}

uint16_t TDataFile::CorruptErrorCode() const { return VARNEX_FILECORRUPT; }

// ---- create and alter ----

void TDataFile::Create(const TTableAttributes& attributes, const std::vector<TFieldDef>& defs) {
  // A failure anywhere closes the file and clears the image, as a failed Open does.
  CreateFile();
  try {
    SetTableAttributes(attributes);
    SetFieldDefs(defs);
    WriteHeader(true);
    WriteFieldDefs();
    ResetCache();
  } catch (...) {
    TBufferedFile::Close();
    ClearImage();
    throw;
  }
}

void TDataFile::SetTableAttributes(const TTableAttributes& a) {
  header_.locale = a.locale;
  header_.user_major = a.user_major;
  header_.user_minor = a.user_minor;
  header_.encrypted = a.encrypted;
  // Without encryption the password check is zeroed.
  header_.password_check = a.encrypted ? a.password_check : TDigest{};
  header_.description = std::string(CutAtCharacter(a.description, kDescriptionMax));
  header_.index_page_size = a.index_page_size;
  header_.blob_block_size = a.blob_block_size;
  header_.last_auto_inc = a.last_auto_inc;
  MarkHeaderChanged();
}

void TDataFile::SetFieldDefs(const std::vector<TFieldDef>& defs) {
  if (defs.size() > kMaxFieldCount) Raise(VARNEX_FLDLIMIT);
  int16_t blob_fields = 0;
  // All sizes are checked before anything is stored, so a rejected list leaves defs_ and the
  // header untouched; computed fields take no room in the record.
  size_t running = kRecordSystemSize;
  for (const TFieldDef& d : defs) {
    if (d.type == TypeCode(TFieldType::kBlob)) {
      if (blob_fields == kMaxBlobFieldCount) Raise(VARNEX_BLOBLIMIT);
      ++blob_fields;
    }
    if (!d.computed) running += d.physical_size + 1u;
  }
  running = RoundRecordSize(running);
  if (running > kMaxRecordSize) Raise(VARNEX_RECTOOBIG);
  defs_ = defs;
  // The stored name length is taken from the name itself, whatever the caller set.
  for (TFieldDef& d : defs_) d.stored_name_length = static_cast<uint8_t>(d.name.size());
  header_.field_count = static_cast<uint16_t>(defs.size());
  header_.blob_field_count = blob_fields;
  header_.record_size = static_cast<uint16_t>(running);
  defs_changed_ = true;
  MarkHeaderChanged();
}

bool TDataFile::WriteFieldDefs() {
  if (!defs_changed_) return false;
  std::vector<uint8_t> image(kFieldDefSize * defs_.size());
  for (size_t i = 0; i < defs_.size(); ++i) {
    TFieldDef d = defs_[i];
    // Positions are set on a copy as 1-based list order, so defs_ keeps its own values.
    d.position = static_cast<uint16_t>(i + 1);
    EncodeFieldDef(d, image.data() + i * kFieldDefSize);
  }
  // All definitions are encrypted as one buffer, and ReadFieldDefs decrypts them the same way.
  if (header_.encrypted) data_owner_->EncryptBuffer(image);
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, static_cast<int64_t>(kFieldDefsOffset));
    WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
  data_owner_->MarkWritten();
  if (data_owner_->ForceBufferFlush()) FlushFile();
  defs_changed_ = false;
  return true;
}

void TDataFile::ReadFieldDefs() {
  defs_.clear();
  if (header_.field_count == 0) return;
  size_t count = header_.field_count;
  if (maintenance_open_) {
    // A count past the limit says nothing about where definitions end: none
    // is read. Otherwise only what the file holds whole is read.
    if (count > kMaxFieldCount) return;
    // Counts only the definitions that fit whole between kFieldDefsOffset and the end of the file.
    // Example: room for 3.5 definitions with a header count of 5 reads 3.
    const int64_t held = (GetFileSize() - static_cast<int64_t>(kFieldDefsOffset)) /
                         static_cast<int64_t>(kFieldDefSize);
    count = static_cast<size_t>(std::clamp<int64_t>(held, 0, static_cast<int64_t>(count)));
    if (count == 0) return;
  }
  std::vector<uint8_t> image(kFieldDefSize * count);
  int64_t got = 0;
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, static_cast<int64_t>(kFieldDefsOffset));
    got = ReadBuffer(image.data(), static_cast<int64_t>(image.size()), /*allow_short=*/true);
  }
  // Definitions cut off by the end of the file are a damaged header.
  if (got < static_cast<int64_t>(image.size())) Raise(VARNEX_HEADERCORRUPT);
  // One buffer in the cipher's chain mode: a prefix of the definitions
  // decrypts alone.
  if (header_.encrypted) data_owner_->DecryptBuffer(image);
  defs_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    defs_.push_back(DecodeFieldDef(image.data() + i * kFieldDefSize));
  }
}

// ---- header accessors ----

void TDataFile::SetFreeHead(uint32_t head) { SetMember(header_.free_head, head); }
void TDataFile::SetRecordCount(int32_t count) { SetMember(header_.record_count, count); }
void TDataFile::SetLastRecordID(int32_t id) { SetMember(header_.last_record_id, id); }
void TDataFile::SetLastAutoIncValue(int32_t value) { SetMember(header_.last_auto_inc, value); }
void TDataFile::SetLocale(int32_t locale) { SetMember(header_.locale, locale); }
void TDataFile::SetUserMajorVersion(uint16_t version) { SetMember(header_.user_major, version); }
void TDataFile::SetUserMinorVersion(uint16_t version) { SetMember(header_.user_minor, version); }

void TDataFile::SetDescription(std::string_view description) {
  const std::string cut(CutAtCharacter(description, kDescriptionMax));
  if (cut == header_.description) return;
  header_.description = cut;
  MarkHeaderChanged();
}

int32_t TDataFile::NextRecordID() {
  // The successor from NextIdentifier is stored through SetMember, so the header is marked
  // changed, and the new value is returned.
  SetLastRecordID(NextIdentifier(header_.last_record_id));
  return header_.last_record_id;
}

int32_t TDataFile::NextBlobID() {
  SetMember(header_.last_blob_id, NextIdentifier(header_.last_blob_id));
  return header_.last_blob_id;
}

void TDataFile::NoteRecordPosted(int32_t record_id) {
  const int32_t last = header_.last_record_id;
  // Example: with last 5, posting 9 sets 9 and posting 3 keeps 5; the successor test lets the
  // counter follow a wrap to 1.
  if (record_id == NextIdentifier(last) || record_id > last) SetLastRecordID(record_id);
}

void TDataFile::NoteAutoIncPosted(int32_t value) {
  const int32_t last = header_.last_auto_inc;
  if (value == NextIdentifier(last) || value > last) SetLastAutoIncValue(value);
}

// ---- field definitions ----

const TFieldDef* TDataFile::FieldDef(int32_t field_no) const {
  // The negative system numbers are checked before the ordinary range.
  if (field_no == kRecordIdFieldNo) return &RecordIdFieldDef();
  if (field_no == kRecordHashFieldNo) return &RecordHashFieldDef();
  if (field_no >= 1 && static_cast<size_t>(field_no) <= defs_.size()) {
    return &defs_[static_cast<size_t>(field_no) - 1];
  }
  return nullptr;
}

const TFieldDef* TDataFile::FieldDefByName(std::string_view name) const {
  // System fields are matched first, so a user field named like one of them is never returned by
  // name.
  if (SameName(name, RecordIdFieldDef().name)) return &RecordIdFieldDef();
  if (SameName(name, RecordHashFieldDef().name)) return &RecordHashFieldDef();
  for (const TFieldDef& d : defs_) {
    if (SameName(name, d.name)) return &d;
  }
  return nullptr;
}

// ---- physical records ----

bool TDataFile::GetRecord(TDataCursor* cursor, int32_t record_no, TRecord*& record,
                          TReadDirection direction, bool read_ahead) {
  TBuffer* buffer = nullptr;
  record = nullptr;
  // The record is pinned through the base GetBuffer with record_no as the unit number; on failure
  // record stays nullptr.
  if (!GetBuffer(cursor, 0, buffer, direction, read_ahead, record_no)) return false;
  record = static_cast<TRecord*>(buffer);
  return true;
}

bool TDataFile::AllocateRecord(TDataCursor* cursor, TRecord*& record) {
  const int32_t candidate =
      header_.free_head != 0 ? static_cast<int32_t>(header_.free_head) : header_.next_record_no;
  if (!GetRecord(cursor, candidate, record)) return false;
  // A reused deleted record hands its link on as the new head; an appended record is not deleted,
  // so the chain becomes empty.
  SetFreeHead(record->Deleted() ? record->NextFree() : 0);
  record->SetStatus(kRecordActive);
  record->SetNextFree(static_cast<uint32_t>(record->UnitNumber()));
  return true;
}

void TDataFile::FreeRecord(TRecord& record) {
  // Pushes onto the chain: the record links to the old head and becomes the new head.
  record.SetStatus(kRecordDeleted);
  record.SetNextFree(header_.free_head);
  SetFreeHead(static_cast<uint32_t>(record.UnitNumber()));
}

}  // namespace varnex::data
