// TDataFile: the buffered file of a table's data file (".dat"). Its units are
// records and its buffers TRecord objects. Layout: data_format.h and
// docs/file-formats.md ("Data file").
//
// Invariants:
//  1. While open, header_ and defs_ hold the header and the field
//     definitions; the header reaches the disk only through WriteHeader,
//     the definitions only through WriteFieldDefs.
//  2. Every header write adds 1 to the change counter and stamps the last
//     update; MarkHeaderChanged also adds 1 at once. Setters mark the header
//     changed only when the value differs.
//  3. The 512-byte header is never encrypted; the definitions are one
//     encrypted buffer and every record is encrypted on its own, when the
//     encrypted flag is set.
//  4. A failed Open leaves the file closed with an empty image.
//  5. The free chain links deleted records through their offset 1, head in
//     the header; freeing pushes on the head, allocating pops it before
//     appending. The next physical record number only grows (except by
//     EmptyFile).
//  6. Identifiers (record IDs, auto-increment values, BLOB IDs) follow
//     2147483647 with 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/maintenance_log.h"
#include "engine/data/data_file_owner.h"
#include "engine/data/data_header.h"
#include "engine/data/field_def.h"
#include "engine/data/record.h"
#include "engine/file/buffered_file.h"

namespace varnex::data {

// The table attributes set on create and alter.
struct TTableAttributes {
  int32_t locale = 0;
  uint16_t user_major = 0;
  uint16_t user_minor = 0;
  bool encrypted = false;
  TDigest password_check{};
  std::string description;  // cut to 100 characters
  int32_t index_page_size = 0;
  int32_t blob_block_size = 0;
  int32_t last_auto_inc = 0;
};

class TDataFile : public TBufferedFile {
 public:
  TDataFile(TFileRegistry& registry, TDataFileOwner& owner);
  explicit TDataFile(TDataFileOwner& owner);  // DefaultFileRegistry()
  ~TDataFile() override;

  // ---- TEngineFile slots ----
  // The table name: the file name without directory and data extension.
  std::string GetFileName() const override;
  // Opens and checks version, signature, field count and password; reads
  // the definitions; resets the cache. Raises 12035, 12036, 8961, 10498.
  // In a maintenance open a field count over the limit, or definitions cut
  // off by the end of the file, are no error: the definitions the file
  // holds whole are read, and the structure check of verify and repair
  // reports the damage.
  void Open() override;
  void SetMaintenanceOpen(bool on) { maintenance_open_ = on; }
  // Drops the buffers, closes and frees the definitions.
  void Close() override;
  // Creates the file and sets up a fresh header image (version, signature,
  // next record 1, header changed). Nothing is written yet.
  void CreateFile() override;

  // ---- TBufferedFile slots ----
  std::unique_ptr<TBuffer> NewBuffer() override;
  void CheckAppend() override;
  void IncUnitCount() override;
  int32_t MaxBufferCount() const override;
  int32_t ReadAheadLimit() const override;
  // The cursor's answer (through the installed query) to how many records
  // from the requested one on, in `direction`, it reads next in physical
  // sequence; at least 1 and at most CurrentReadAheadLimit(). 1 without a
  // cursor, a direction or a query.
  int32_t ReadAheadCount(TDataCursor* cursor, TReadDirection direction) override;
  int32_t UnitSize() const override { return header_.record_size; }
  int32_t AllocGranularity() const override { return kDataAllocGranularity; }
  int64_t HeaderSize() const override { return DataAreaOffset(header_.field_count); }
  int32_t LastUnitNumber() const override { return header_.next_record_no - 1; }
  int64_t ChangeCount() const override { return header_.change_count; }
  int32_t PoolSize() const override { return kDataPoolSize; }
  int32_t ProbeDepth() const override { return kDataProbeDepth; }
  int32_t GrowBy() const override { return kDataGrowBy; }
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  void EmptyFile() override;
  // Raises 15878 for an unknown locale and 8961 at the first inconsistency
  // of the definitions, record size or record count.
  virtual void VerifyHeader();
  // The header checks of verify (verify = true) and repair
  // (data_header_repair.cpp): every finding is a line sent to `log` (may be
  // null); repair also fixes the image and marks header and definitions for
  // writing, and cuts a file that ends in a partial record. Verify changes
  // nothing. True when no check fired.
  virtual bool RepairHeader(TMaintenanceLog* log, bool verify);
  bool HeaderChanged() override;
  uint16_t CorruptErrorCode() const override;

  // ---- create and alter ----
  // CreateFile, SetTableAttributes, SetFieldDefs, WriteHeader(true),
  // WriteFieldDefs.
  void Create(const TTableAttributes& attributes, const std::vector<TFieldDef>& defs);
  void SetTableAttributes(const TTableAttributes& attributes);
  // Takes the definitions as given (physical sizes and offsets assigned);
  // raises 9492 over 1024 fields, 9498 over 128 BLOB fields and 9477 for a
  // record size over 32768.
  void SetFieldDefs(const std::vector<TFieldDef>& defs);
  // Writes the definitions if they changed; true if it wrote.
  bool WriteFieldDefs();
  bool FieldDefsChanged() const { return defs_changed_; }

  // ---- header accessors ----
  const TDataHeader& Header() const { return header_; }
  bool HeaderChangedFlag() const { return header_changed_; }
  uint32_t FreeHead() const { return header_.free_head; }
  void SetFreeHead(uint32_t head);
  int32_t NextRecordNo() const { return header_.next_record_no; }
  int32_t RecordCount() const { return header_.record_count; }
  void SetRecordCount(int32_t count);
  void IncRecordCount() { SetRecordCount(header_.record_count + 1); }
  void DecRecordCount() { SetRecordCount(header_.record_count - 1); }
  int32_t LastRecordID() const { return header_.last_record_id; }
  void SetLastRecordID(int32_t id);
  // Increment-and-store: the new last record ID.
  int32_t NextRecordID();
  int32_t LastAutoIncValue() const { return header_.last_auto_inc; }
  void SetLastAutoIncValue(int32_t value);
  // Increment-and-store: the new last BLOB ID.
  int32_t NextBlobID();
  int32_t LastBlobID() const { return header_.last_blob_id; }
  // Values for a record being prepared for insertion; the header is not
  // changed.
  int32_t PreparedRecordID() const { return NextIdentifier(header_.last_record_id); }
  int32_t PreparedAutoIncValue() const { return NextIdentifier(header_.last_auto_inc); }
  // A posted record's values: each counter becomes the larger of itself and
  // the value, or the value itself when it is the counter's successor (so
  // that counters keep going after wrapping to 1).
  void NoteRecordPosted(int32_t record_id);
  void NoteAutoIncPosted(int32_t value);
  int32_t BlobBlockSize() const { return header_.blob_block_size; }
  int32_t BlobBlockDataSize() const { return header_.blob_block_size - kBlobBlockOverhead; }
  int32_t IndexPageSize() const { return header_.index_page_size; }
  int32_t IndexPageDataSize() const { return header_.index_page_size - kIndexPageOverhead; }
  int32_t Locale() const { return header_.locale; }
  void SetLocale(int32_t locale);
  uint16_t UserMajorVersion() const { return header_.user_major; }
  void SetUserMajorVersion(uint16_t version);
  uint16_t UserMinorVersion() const { return header_.user_minor; }
  void SetUserMinorVersion(uint16_t version);
  uint8_t Version() const { return header_.version; }
  const std::string& Description() const { return header_.description; }
  void SetDescription(std::string_view description);
  // Local date-time of the last header write (days since 1899-12-30).
  double LastUpdate() const { return LastUpdateDateTime(header_.last_update); }
  bool Encrypted() const { return header_.encrypted; }
  uint16_t FieldCount() const { return header_.field_count; }
  int16_t BlobFieldCount() const { return header_.blob_field_count; }

  // ---- field definitions ----
  const std::vector<TFieldDef>& FieldDefs() const { return defs_; }
  // By number: 1..FieldCount(), -1 RecordID, -2 RecordHash; nullptr else.
  const TFieldDef* FieldDef(int32_t field_no) const;
  // By name (case ignored): RecordID and RecordHash first; nullptr if none.
  const TFieldDef* FieldDefByName(std::string_view name) const;

  // ---- physical records ----
  // Pins the record to reuse or append for an insert: the free-chain head,
  // or the next physical record number when the chain is empty. The record
  // is made active (status 0, own number at offset 1, dirty) and the head
  // moves to its former link. False, with record = nullptr, when another
  // process changed the table (the caller re-positions). Release it with
  // ReleaseBuffer.
  bool AllocateRecord(TDataCursor* cursor, TRecord*& record);
  // Marks a pinned record deleted and pushes it on the free chain.
  void FreeRecord(TRecord& record);
  // Pins physical record n (1..LastUnitNumber()); false as GetBuffer.
  bool GetRecord(TDataCursor* cursor, int32_t record_no, TRecord*& record,
                 TReadDirection direction = TReadDirection::kNone, bool read_ahead = false);

  TDataFileOwner& DataOwner() const { return *data_owner_; }

  // How the data file asks a cursor about its coming records: the cursor
  // type lies above this layer, so the cursor layer installs the query when
  // a cursor attaches to the table (the same function for every cursor).
  using TCursorReadAheadQuery = int32_t (*)(TDataCursor* cursor, TReadDirection direction);
  void SetCursorReadAheadQuery(TCursorReadAheadQuery query) { read_ahead_query_ = query; }

 private:
  [[noreturn]] void Raise(uint16_t code) const;
  void ClearImage();
  void ReadFieldDefs();
  // Sets a header member, marking the header changed when the value differs.
  template <typename T, typename V>
  void SetMember(T& member, V value);

  TDataFileOwner* data_owner_;
  TDataHeader header_;
  bool header_changed_ = false;
  std::vector<TFieldDef> defs_;
  bool defs_changed_ = false;
  TCursorReadAheadQuery read_ahead_query_ = nullptr;
  bool maintenance_open_ = false;
};

}  // namespace varnex::data
