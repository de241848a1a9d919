// Index file: header and descriptor block I/O, page store over the cache,
// index definitions.
#include "engine/index/index_file.h"

#include <algorithm>
#include <vector>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/collation/key_layout.h"
#include "engine/crypto/file_signature.h"
#include "engine/crypto/md5.h"
#include "engine/data/data_format.h"
#include "engine/index/index_names.h"
#include "engine/index/page.h"

namespace varnex {

using namespace index;

namespace {

bool ValidPageSize(int64_t page_size) {
  // The lower bound keeps (page size - header) / kKeyFieldPartPageDivisor at 1 or more, so
  // CheckedFieldPart always allows some field part.
  return page_size >= static_cast<int64_t>(kPageHeaderSize + kKeyFieldPartPageDivisor) &&
         page_size <= static_cast<int64_t>(kMaxPageSize);
}

}  // namespace

TIndexFile::TIndexFile(TFileRegistry& registry, TIndexFileOwner& owner)
    : TBufferedFile(registry, owner), index_owner_(&owner) {
  // Both constructors start from a cleared image, so slots 0 and 31 hold their defaults even
  // before Open.
  ClearImage();
}

TIndexFile::TIndexFile(TIndexFileOwner& owner) : TBufferedFile(owner), index_owner_(&owner) {
  ClearImage();
}

TIndexFile::~TIndexFile() = default;

void TIndexFile::Raise(uint16_t code) const { RaiseTableError(code, index_owner_->TableName()); }

void TIndexFile::ClearImage() {
  header_ = TIndexHeader{};
  header_changed_ = false;
  // All slots but 0 and 31 are cleared, and both change flags are reset so a cleared image is not
  // written by an unforced write.
  descriptors_.fill(TIndexDescriptor{});
  descriptors_[kPrimarySlot] = DefaultPrimaryDescriptor();
  descriptors_[index::kTextIndexSlot] = DefaultTextDescriptor();
  descriptors_changed_ = false;
}

template <typename T>
void TIndexFile::SetHeaderMember(T& member, T value) {
  // An equal value leaves header_changed_ as it was, so storing the same root again causes no
  // header write.
  if (member == value) return;
  member = value;
  header_changed_ = true;
}

// ---- TEngineFile slots ----

void TIndexFile::Open() {
  ClearImage();
  const int32_t page_size = index_owner_->IndexPageSize();
  // The page size is checked before anything is opened, so a bad setting leaves no file open.
  if (!ValidPageSize(page_size)) Raise(VARNEX_INDEXLIMIT);
  page_size_ = static_cast<uint32_t>(page_size);
  TBufferedFile::Open();
  try {
    ReadHeader();
    if (header_.version != kCurrentVersion) {
      // Versions below kFirstUnknownVersion are older formats; a version at or above it is not
      // taken as an index file.
      Raise(header_.version < kFirstUnknownVersion ? VARNEX_OLDVERSION : VARNEX_BADSIGNATURE);
    }
    if (!IsAcceptedSignature(header_.signature, index_owner_->EngineSettings().signature)) {
      Raise(VARNEX_BADSIGNATURE);
    }
    damaged_secondary_count_ = 0;
    if (header_.secondary_count > kMaxSecondaryIndexes) {
      // Outside a maintenance open an excess count is a header error; inside one the stored count
      // is kept for the report and the image is clamped so ReadDescriptors stays within the slot
      // array.
      if (!maintenance_open_) Raise(VARNEX_HEADERCORRUPT);
      damaged_secondary_count_ = header_.secondary_count;
      header_.secondary_count = kMaxSecondaryIndexes;
    }
    ReadDescriptors();
    if (damaged_secondary_count_ != 0) {
      // The slots up to the last one holding a definition are counted.
      while (header_.secondary_count > 0 && descriptors_[header_.secondary_count] == TIndexDescriptor{}) {
        --header_.secondary_count;
      }
    }
    ResetCache();
  } catch (...) {
    // Closing the file and clearing the image before rethrowing keeps a failed Open from leaving a
    // half-read state behind.
    TBufferedFile::Close();
    ClearImage();
    throw;
  }
}

void TIndexFile::Close() {
  TBufferedFile::Close();
  ClearImage();
}

void TIndexFile::CreateFile() {
  const int32_t page_size = index_owner_->IndexPageSize();
  if (!ValidPageSize(page_size)) Raise(VARNEX_INDEXLIMIT);
  page_size_ = static_cast<uint32_t>(page_size);
  TBufferedFile::CreateFile();
  // ClearImage runs after the file is created and would reset any header value set earlier, so
  // version, signature and next page follow it.
  ClearImage();
  header_.version = kCurrentVersion;
  header_.signature = FileSignatureDigest(index_owner_->EngineSettings().signature);
  // Page 0 is never a valid page (FetchPage rejects it), so the first appended page is 1.
  header_.next_page = 1;
  // Both flags are set so even unforced writes put the new header and block on disk.
  header_changed_ = true;
  descriptors_changed_ = true;
}

void TIndexFile::Create() {
  CreateFile();
  try {
    // Forced writes go out whatever the flags say; the header write also raises the change count.
    WriteHeader(true);
    WriteDescriptors(true);
    ResetCache();
  } catch (...) {
    TBufferedFile::Close();
    ClearImage();
    throw;
  }
}

// ---- TBufferedFile slots ----

std::unique_ptr<TBuffer> TIndexFile::NewBuffer() { return std::make_unique<TPage>(*this); }

void TIndexFile::IncUnitCount() {
  // Keeping next_page in step with appended units keeps LastUnitNumber at next_page - 1.
  ++header_.next_page;
  header_changed_ = true;
}

int32_t TIndexFile::MaxBufferCount() const {
  const TEngineSettings& s = index_owner_->EngineSettings();
  const int32_t limit =
      BufferCountLimit(s.max_table_index_buffer_size, s.max_table_index_buffer_count, UnitSize());
  // The plain limit holds unless key inserts were noted on a file that is exclusive and writable.
  if (!key_inserts_ || !Exclusive() || ReadOnly()) return limit;
  // Room for every page of the file and the next few it will append.
  const int64_t wanted = int64_t{header_.next_page} + GrowBy();
  const int32_t ceiling = BufferCountLimit(s.exclusive_index_buffer_size, INT32_MAX, UnitSize());
  return std::max(limit, static_cast<int32_t>(std::min<int64_t>(wanted, ceiling)));
}

void TIndexFile::ReadHeader() {
  std::array<uint8_t, kIndexHeaderSize> image{};
  int64_t got = 0;
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    // A short read is allowed so the length can be checked here.
    got = ReadBuffer(image.data(), static_cast<int64_t>(image.size()), /*allow_short=*/true);
  }
  // A file shorter than a header is no index file at all.
  if (got < static_cast<int64_t>(image.size())) Raise(VARNEX_BADSIGNATURE);
  // The whole header image is decrypted, as WriteHeader encrypts the whole image.
  if (index_owner_->Encrypted()) index_owner_->DecryptBuffer(image);
  header_ = DecodeIndexHeader(image.data());
  header_changed_ = false;
}

bool TIndexFile::WriteHeader(bool force) {
  if (!force && !header_changed_) return false;
  // The count is raised before encoding, so the written header carries the new value that
  // HeaderChanged compares against.
  ++header_.change_count;
  std::array<uint8_t, kIndexHeaderSize> image{};
  EncodeIndexHeader(header_, image.data());
  if (index_owner_->Encrypted()) index_owner_->EncryptBuffer(image);
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
  index_owner_->MarkWritten();
  if (index_owner_->ForceBufferFlush()) FlushFile();
  // The flag is cleared only after the write; if writing throws, the header stays marked as
  // changed.
  header_changed_ = false;
  return true;
}

void TIndexFile::MarkHeaderChanged() { header_changed_ = true; }

bool TIndexFile::HeaderChanged() {
  std::array<uint8_t, kIndexHeaderSize> image{};
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    ReadBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
  if (index_owner_->Encrypted()) index_owner_->DecryptBuffer(image);
  const TIndexHeader on_disk = DecodeIndexHeader(image.data());
  // Equal change counts mean no other writer stored a header since; otherwise the on-disk header
  // replaces the image and unwritten local header changes are discarded.
  if (on_disk.change_count == header_.change_count) return false;
  header_ = on_disk;
  header_changed_ = false;
  return true;
}

void TIndexFile::EmptyFile() {
  // Cached pages are dropped first so none of them is written back into the truncated file.
  DropAll();
  // An emptied file is laid out again in the table's page size, which a
  // header repair may have changed since the file was opened.
  if (const int32_t page_size = index_owner_->IndexPageSize(); ValidPageSize(page_size)) {
    page_size_ = static_cast<uint32_t>(page_size);
  }
  TBufferedFile::EmptyFile();
  // Signature, secondary count and descriptors stay; header_changed_ makes the next WriteHeader
  // store the reset values.
  header_.version = kCurrentVersion;
  header_.next_page = 1;
  header_.first_free_page = 0;
  header_.root_pages.fill(0);
  header_.param_pages.fill(0);
  header_changed_ = true;
}

uint16_t TIndexFile::CorruptErrorCode() const { return VARNEX_INDEXCORRUPT; }

// ---- descriptors ----

void TIndexFile::ReadDescriptors() {
  std::vector<uint8_t> block(kDescriptorBlockSize);
  int64_t got = 0;
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, static_cast<int64_t>(kDescriptorBlockOffset));
    got = ReadBuffer(block.data(), static_cast<int64_t>(block.size()), /*allow_short=*/true);
  }
  // A short descriptor block is a header error, unlike a short header, which means no index file
  // at all.
  if (got < static_cast<int64_t>(block.size())) Raise(VARNEX_HEADERCORRUPT);
  if (index_owner_->Encrypted()) index_owner_->DecryptBuffer(block);
  descriptors_.fill(TIndexDescriptor{});
  // Only slots 0 to secondary_count and 31 are decoded; the other slots stay cleared whatever the
  // disk holds.
  for (int slot = 0; slot <= header_.secondary_count; ++slot) {
    descriptors_[slot] = DecodeIndexDescriptor(block.data() + slot * kDescriptorSize);
  }
  descriptors_[index::kTextIndexSlot] = DecodeIndexDescriptor(block.data() + index::kTextIndexSlot * kDescriptorSize);
  descriptors_changed_ = false;
}

bool TIndexFile::WriteDescriptors(bool force) {
  if (!force && !descriptors_changed_) return false;
  std::vector<uint8_t> block(kDescriptorBlockSize, 0);
  // A cleared slot encodes as zero bytes, which the block already holds.
  const TIndexDescriptor cleared;
  // Every slot, including 31, is encoded unless cleared.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (descriptors_[slot] == cleared) continue;
    EncodeIndexDescriptor(descriptors_[slot], block.data() + slot * kDescriptorSize);
  }
  if (index_owner_->Encrypted()) index_owner_->EncryptBuffer(block);
  {
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, static_cast<int64_t>(kDescriptorBlockOffset));
    WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  }
  index_owner_->MarkWritten();
  if (index_owner_->ForceBufferFlush()) FlushFile();
  descriptors_changed_ = false;
  return true;
}

uint32_t TIndexFile::CheckedFieldPart(const TIndexDescriptor& d, const std::string& index_name) const {
  const int fields = KeyFieldListLength(d);
  if (fields > kMaxKeyFields) Raise(VARNEX_INDEXLIMIT);
  uint32_t part = 0;
  // Each key field adds its key value size plus one byte: fields of sizes 4 and 8 give a part of
  // 14.
  for (int i = 0; i < fields; ++i) {
    const int16_t number = d.field_numbers[i];
    const data::TFieldDef* def = index_owner_->FieldDef(number);
    if (def == nullptr) {
      RaiseEngineError(VARNEX_INVALIDIDXDESC, TErrorContext{.table = TableName(),
                                                            .field = std::to_string(number),
                                                            .index = index_name});
    }
    // A field type without a key value size cannot be part of a key.
    const std::optional<uint16_t> size = KeyValueSize(def->type, def->physical_size);
    if (!size) {
      RaiseEngineError(VARNEX_SEARCHCOLREQD,
                       TErrorContext{.table = TableName(), .field = def->name, .index = index_name});
    }
    part += *size + 1u;
  }
  // A part below 1 means an empty field list; the page bound makes kKeyFieldPartPageDivisor parts
  // fit after the page header, so 2000 usable bytes and a divisor of 4 allow at most 500.
  if (part < 1 || part > index::kMaxKeyFieldPart || part > (page_size_ - kPageHeaderSize) / kKeyFieldPartPageDivisor) {
    RaiseEngineError(VARNEX_INVALIDKEY, TErrorContext{.table = TableName(), .index = index_name});
  }
  return part;
}

void TIndexFile::DefinePrimaryIndex(const TIndexDescriptor& descriptor) {
  // Only the default primary index may be replaced; a defined one must be deleted first.
  if (!IsDefaultPrimary(descriptors_[kPrimarySlot])) Raise(VARNEX_PRIMARYKEYREDEFINE);
  TIndexDescriptor d = descriptor;
  // The primary index is always unique and unnamed, and its key length is the field part with no
  // record identifier suffix.
  d.name.clear();
  d.unique = true;
  d.field_count = static_cast<uint8_t>(KeyFieldListLength(d));
  d.key_length = static_cast<uint16_t>(CheckedFieldPart(d, kPrimaryIndexName));
  descriptors_[kPrimarySlot] = d;
  // The new definition starts with no tree and no parameter pages.
  header_.root_pages[kPrimarySlot] = 0;
  header_.param_pages[kPrimarySlot] = 0;
  header_changed_ = true;
  descriptors_changed_ = true;
}

int TIndexFile::AddSecondaryIndex(const TIndexDescriptor& descriptor) {
  if (header_.secondary_count >= kMaxSecondaryIndexes) Raise(VARNEX_INDEXLIMIT);
  TIndexDescriptor d = descriptor;
  d.name = TrimIndexName(d.name);
  if (d.name.empty()) Raise(VARNEX_INDEXNAMEREQUIRED);
  if (!ValidIndexName(d.name)) {
    RaiseEngineError(VARNEX_INVALIDINDEXNAME, TErrorContext{.table = TableName(), .index = d.name});
  }
  // Names are compared with the secondary slots only; slot 0 has no name.
  for (int slot = 1; slot <= header_.secondary_count; ++slot) {
    if (SameIndexName(descriptors_[slot].name, d.name)) {
      RaiseEngineError(VARNEX_INDEXEXISTS, TErrorContext{.table = TableName(), .index = d.name});
    }
  }
  d.field_count = static_cast<uint8_t>(KeyFieldListLength(d));
  const uint32_t part = CheckedFieldPart(d, d.name);
  // A non-unique key gets kRecordIdSuffixSize more bytes after the field part, so a part of 14
  // becomes 14 plus that suffix.
  d.key_length = static_cast<uint16_t>(part + (d.unique ? 0 : kRecordIdSuffixSize));
  // A new index always takes the slot after the last one in use, keeping slots 1 to count
  // contiguous.
  const int slot = header_.secondary_count + 1;
  descriptors_[slot] = d;
  header_.root_pages[slot] = 0;
  header_.param_pages[slot] = 0;
  header_.secondary_count = static_cast<uint8_t>(slot);
  header_changed_ = true;
  descriptors_changed_ = true;
  return slot;
}

bool TIndexFile::DeleteIndex(int slot) {
  if (slot == kPrimarySlot) {
    // Slot 0 is never removed, only reset to the default primary definition.
    descriptors_[kPrimarySlot] = DefaultPrimaryDescriptor();
    header_.root_pages[kPrimarySlot] = 0;
  } else if (slot >= 1 && slot <= header_.secondary_count) {
    // Later slots move down by one: deleting slot 2 of 4 moves slots 3 and 4 to 2 and 3.
    for (int s = slot; s < kMaxSecondaryIndexes; ++s) {
      descriptors_[s] = descriptors_[s + 1];
      header_.root_pages[s] = header_.root_pages[s + 1];
      header_.param_pages[s] = header_.param_pages[s + 1];
    }
    // After the shift the top slot is a copy of nothing, so it is cleared along with its page
    // references.
    descriptors_[kMaxSecondaryIndexes] = TIndexDescriptor{};
    header_.root_pages[kMaxSecondaryIndexes] = 0;
    header_.param_pages[kMaxSecondaryIndexes] = 0;
    --header_.secondary_count;
  } else {
    return false;
  }
  header_changed_ = true;
  descriptors_changed_ = true;
  return true;
}

std::optional<int> TIndexFile::FindIndex(const std::string& name) const {
  // Slot 0's empty name takes part in the search, but slot 31 does not.
  for (int slot = 0; slot <= header_.secondary_count; ++slot) {
    if (SameIndexName(descriptors_[slot].name, name)) return slot;
  }
  return std::nullopt;
}

// ---- TIndexPageStore ----

TPageContent& TIndexFile::FetchPage(int slot, uint32_t page_number) {
  // Page 0 and pages at or past next_page do not exist, so a link to them is reported as
  // corruption instead of being pinned.
  if (page_number == 0 || page_number >= header_.next_page) Raise(VARNEX_INDEXCORRUPT);
  return PinPage(slot, page_number);
}

TPageContent& TIndexFile::AppendPage(int slot) {
  // The buffered file appends the unit after the last and advances the
  // next page number.
  if (header_.next_page == 0) Raise(VARNEX_INDEXCORRUPT);
  return PinPage(slot, header_.next_page);
}

TPageContent& TIndexFile::PinPage(int slot, uint32_t page_number) {
  TBuffer* buffer = nullptr;
  if (!GetBuffer(nullptr, slot, buffer, TReadDirection::kNone, false, static_cast<int32_t>(page_number)) ||
      buffer == nullptr) {
    // Another process changed the table: whatever the caller was doing
    // must start again from the root.
    Raise(VARNEX_KEYORRECDELETED);
  }
  auto* page = static_cast<TPage*>(buffer);
  // A buffer cached under another slot is decoded again for this one, but only when it holds no
  // unwritten changes, so pending edits are not overwritten.
  if (page->Slot() != slot && !page->Dirty() && !page->Modified()) page->Redecode(slot);
  if (page->DecodeFailed()) {
    // The pin is released before raising, so a page that failed to decode is not left pinned.
    ReleaseBuffer(page);
    Raise(VARNEX_INDEXCORRUPT);
  }
  return *page;
}

void TIndexFile::ReleasePage(TPageContent& content) noexcept {
  auto& page = static_cast<TPage&>(content);
  // A modified page is marked dirty on release and its modified flag cleared, so the next pin
  // starts with no pending modification.
  if (page.Modified()) {
    page.SetDirty(true);
    page.SetModified(false);
  }
  ReleaseBuffer(&page);
}

void TIndexFile::SetRootPage(int slot, uint32_t page) { SetHeaderMember(header_.root_pages[slot], page); }
void TIndexFile::SetFirstParamPage(int slot, uint32_t page) {
  SetHeaderMember(header_.param_pages[slot], page);
}
void TIndexFile::SetFirstFreePage(uint32_t page) { SetHeaderMember(header_.first_free_page, page); }
void TIndexFile::SetNextPageNumber(uint32_t page) { SetHeaderMember(header_.next_page, page); }

uint32_t TIndexFile::NextPageToAllocate() const {
  // This follows the allocation rule: the free chain head first, otherwise the page that would be
  // appended.
  return header_.first_free_page != 0 ? header_.first_free_page : header_.next_page;
}

}  // namespace varnex
