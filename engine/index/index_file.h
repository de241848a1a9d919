// TIndexFile: the buffered file of a table's index file (".idx"): the file
// header, the 32 index descriptors and the B-tree pages (units), cached as
// TPage buffers. Layout: index_format.h and docs/file-formats.md
// ("Index file").
//
// Invariants:
//  1. While open, header_ and descriptors_ hold the header and descriptor
//     block; they reach the disk only through WriteHeader and
//     WriteDescriptors, each written whole (header 512 bytes at 0, block
//     24576 bytes at 512), encrypted as whole buffers for encrypted tables.
//  2. Every header write adds 1 to the change counter.
//  3. Slots 0..SecondaryCount() and 31 are in use; the others are cleared
//     on reading and carry no meaning on disk.
//  4. LastUnitNumber() = next page number - 1; appending a page raises the
//     next page number (IncUnitCount), freeing never lowers it.
//  5. A failed Open leaves the file closed with a cleared image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/base/maintenance_log.h"
#include "engine/file/buffered_file.h"
#include "engine/index/index_descriptor.h"
#include "engine/index/index_file_owner.h"
#include "engine/index/index_header.h"
#include "engine/index/index_page_store.h"

namespace varnex {

class TIndexFile : public TBufferedFile, public TIndexPageStore {
 public:
  TIndexFile(TFileRegistry& registry, TIndexFileOwner& owner);
  explicit TIndexFile(TIndexFileOwner& owner);  // DefaultFileRegistry()
  ~TIndexFile() override;

  // ---- TEngineFile slots ----
  // Opens, checks version, signature and the secondary index count, reads
  // the descriptors; raises 12035, 12036, 8961, 9487 (page size).
  void Open() override;
  void Close() override;
  // Creates the file with a fresh image: default slot 0 and slot 31
  // descriptors, version 6, the engine's signature, next page 1. Nothing is
  // written yet.
  void CreateFile() override;
  // CreateFile, then writes the header and the descriptor block: a new file
  // is 25088 bytes long.
  void Create();

  // ---- TBufferedFile slots ----
  std::unique_ptr<TBuffer> NewBuffer() override;
  void IncUnitCount() override;
  int32_t MaxBufferCount() const override;
  int32_t UnitSize() const override { return static_cast<int32_t>(page_size_); }
  int32_t AllocGranularity() const override { return 4096; }
  int64_t HeaderSize() const override { return static_cast<int64_t>(index::kIndexDataStart); }
  int32_t LastUnitNumber() const override { return static_cast<int32_t>(header_.next_page) - 1; }
  int64_t ChangeCount() const override { return header_.change_count; }
  int32_t PoolSize() const override { return 4; }
  int32_t ProbeDepth() const override { return 2; }
  int32_t GrowBy() const override { return 4; }
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  // Truncates the pages (cached pages are dropped without writing) and
  // resets version, next page, free chain, roots and parameter pages; the
  // descriptors stay.
  void EmptyFile() override;
  // Raises 8961 at the first violation of the header rules (page
  // references, descriptors against the table's fields, the text index).
  virtual void VerifyHeader();
  // The header checks of verify (verify = true) and repair
  // (index_header_repair.cpp): every finding is a line sent to `log` (may
  // be null); repair also fixes the descriptors, removes the indexes that
  // cannot be kept and marks header and descriptors for writing. Verify
  // changes nothing. True when no check fired.
  virtual bool RepairHeader(TMaintenanceLog* log, bool verify);
  // In a maintenance open a secondary index count past the limit is no
  // error: the image counts the slots up to the last one in use, and
  // RepairHeader reports the stored count (repair writes the new one).
  void SetMaintenanceOpen(bool on) { maintenance_open_ = on; }
  bool HeaderChanged() override;
  uint16_t CorruptErrorCode() const override;

  // ---- descriptors ----
  bool WriteDescriptors(bool force);
  bool DescriptorsChanged() const { return descriptors_changed_; }
  bool HeaderChangedFlag() const { return header_changed_; }
  const TIndexHeader& Header() const { return header_; }
  int SecondaryCount() const { return header_.secondary_count; }
  // Replaces slot 0; raises 9993 when a non-default primary index exists.
  // Key fields are checked against the table (10023, 12292, 10026) and the
  // key length is computed.
  void DefinePrimaryIndex(const TIndexDescriptor& descriptor);
  // Appends a secondary index; returns its slot. Raises 9487, 10010,
  // 10022, 10027, 10023, 12292, 10026.
  int AddSecondaryIndex(const TIndexDescriptor& descriptor);
  // Removes secondary slot 1..count (later slots move down) or resets the
  // primary index (slot 0) to the default; the root becomes 0. False for
  // any other slot.
  bool DeleteIndex(int slot);
  // Replaces the text index's field list (slot 31) with string and memo
  // fields (12292 for any other, 9487 for more than 128); the text index
  // keeps no pages afterwards.
  void DefineTextIndexFields(std::span<const int16_t> field_numbers);
  // Slot of the index named `name` (trimmed, case ignored) among slots
  // 0..count.
  std::optional<int> FindIndex(const std::string& name) const;

  // ---- TIndexPageStore ----
  std::string TableName() const override { return Owner().TableName(); }
  uint32_t PageSize() const override { return page_size_; }
  const TIndexDescriptor& Descriptor(int slot) const override { return descriptors_[slot]; }
  // Raises 8708 when the table was changed by another process meanwhile.
  TPageContent& FetchPage(int slot, uint32_t page_number) override;
  TPageContent& AppendPage(int slot) override;
  void ReleasePage(TPageContent& page) noexcept override;
  uint32_t RootPage(int slot) const override { return header_.root_pages[slot]; }
  void SetRootPage(int slot, uint32_t page) override;
  uint32_t FirstParamPage(int slot) const override { return header_.param_pages[slot]; }
  void SetFirstParamPage(int slot, uint32_t page) override;
  uint32_t FirstFreePage() const override { return header_.first_free_page; }
  void SetFirstFreePage(uint32_t page) override;
  uint32_t NextPageNumber() const override { return header_.next_page; }
  void SetNextPageNumber(uint32_t page) override;

  // The next page an allocation would take.
  uint32_t NextPageToAllocate() const;
  // Records are being inserted key by key: when the file is opened
  // exclusively and writable, the cache from now on follows the file's size
  // up to the engine setting `exclusive_index_buffer_size` (MaxBufferCount).
  // Scans and bulk builds never call it and keep the plain limits.
  void NoteKeyInserts() { key_inserts_ = true; }
  TIndexFileOwner& IndexOwner() const { return *index_owner_; }

 private:
  // Pins page 1..next page number (the next one is appended).
  TPageContent& PinPage(int slot, uint32_t page_number);
  [[noreturn]] void Raise(uint16_t code) const;
  void ClearImage();
  void ReadDescriptors();
  // Field part S of the descriptor's key fields, checked; raises 10023,
  // 12292, 10026, 9487.
  uint32_t CheckedFieldPart(const TIndexDescriptor& descriptor, const std::string& index_name) const;
  template <typename T>
  void SetHeaderMember(T& member, T value);

  TIndexFileOwner* index_owner_;
  uint32_t page_size_ = 0;
  TIndexHeader header_;
  bool header_changed_ = false;
  std::array<TIndexDescriptor, index::kSlotCount> descriptors_{};
  bool descriptors_changed_ = false;
  bool key_inserts_ = false;
  bool maintenance_open_ = false;
  // The stored secondary index count when it was past the limit, else 0.
  int damaged_secondary_count_ = 0;
};

}  // namespace varnex
