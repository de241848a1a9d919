/*
 * Writes the three deliberate faults of the demo table into its closed files by patching bytes at
 * offsets computed from the on-disk headers. The data file is patched first: the index page size
 * is read from it, then one record hash and the record count are broken. After the data file is
 * closed, the index file is opened and one primary-index leaf entry is redirected. Each helper
 * checks its preconditions before its first write.
 */
#include "demo/demo_damage.h"

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/data/data_format.h"
#include "demo/file_patch.h"
#include "engine/index/index_format.h"
#include "engine/index/page_content.h"

namespace varnex::demo {

namespace {

constexpr uint8_t kInvertAll = 0xFF;

void BreakChecksumAndCount(TFilePatch& data_file, const std::string& table) {
  if (data_file.ReadByte(data::kHdrEncrypted) != 0) {
    RaiseTableError(VARNEX_HEADERCORRUPT, table);
  }
  const uint16_t fields = data_file.ReadUInt16(data::kHdrFieldCount);
  const uint16_t record_size = data_file.ReadUInt16(data::kHdrRecordSize);
  const int64_t hash_at =
      data::RecordOffset(fields, record_size, static_cast<uint32_t>(kDamagedChecksumRecord)) +
      static_cast<int64_t>(data::kRecRecordHash);
  const uint8_t hash_byte = data_file.ReadByte(hash_at);
  // XOR with 0xFF flips all eight bits, so the stored byte always differs afterwards; for example,
  // 0x3C becomes 0xC3.
  data_file.WriteBytes(hash_at, {static_cast<uint8_t>(hash_byte ^ kInvertAll)});

  const int64_t count_at = static_cast<int64_t>(data::kHdrRecordCount);
  // The count is read back and raised by kDamagedCountSurplus, so a header counting 20 records now
  // says 23.
  data_file.WriteInt32(count_at, data_file.ReadInt32(count_at) + kDamagedCountSurplus);
}

void MisdirectIndexEntry(TFilePatch& index_file, int32_t page_size, const std::string& table) {
  const int64_t descriptor = static_cast<int64_t>(index::kDescriptorBlockOffset) +
                             index::kPrimarySlot * static_cast<int64_t>(index::kDescriptorSize);
  const uint16_t key_length =
      index_file.ReadUInt16(descriptor + static_cast<int64_t>(index::kDescKeyLength));
  const uint8_t compression =
      index_file.ReadByte(descriptor + static_cast<int64_t>(index::kDescCompression));
  const int32_t root = index_file.ReadInt32(
      static_cast<int64_t>(index::kHdrRootPages) + index::kPrimarySlot * 4);
  if (compression != 0 || root <= 0 || page_size <= 0) RaiseTableError(VARNEX_HEADERCORRUPT, table);

  // Page numbers start at 1, so root page 1 begins exactly at kIndexDataStart.
  const int64_t page = static_cast<int64_t>(index::kIndexDataStart) +
                       static_cast<int64_t>(root - 1) * page_size;
  if (index_file.ReadByte(page + static_cast<int64_t>(index::kPageKind)) !=
      static_cast<uint8_t>(TPageKind::kRootLeaf)) {
    RaiseTableError(VARNEX_HEADERCORRUPT, table);
  }
  const uint16_t entries = index_file.ReadUInt16(page + static_cast<int64_t>(index::kPageCount));
  const int64_t entry_size = key_length + static_cast<int64_t>(index::kPointerSize);
  for (uint16_t i = 0; i < entries; ++i) {
    // Each entry is a key of key_length bytes followed by its record pointer, so the pointer of
    // entry i sits at header size + i x (key_length + pointer size) + key_length.
    const int64_t pointer_at =
        page + static_cast<int64_t>(index::kPageHeaderSize) + i * entry_size + key_length;
    // Only the first entry that points at kDamagedIndexRecord is rewritten. If no entry matches,
    // header corrupt is raised and nothing is written.
    if (index_file.ReadInt32(pointer_at) == kDamagedIndexRecord) {
      index_file.WriteInt32(pointer_at, kDamagedIndexTarget);
      return;
    }
  }
  RaiseTableError(VARNEX_HEADERCORRUPT, table);
}

}  // namespace

void DamageDemoTable(const std::string& base, const std::string& table,
                     const std::string& data_ext, const std::string& index_ext) {
  int32_t page_size = 0;
  {
    TFilePatch data_file(base + data_ext, table);
    // The page size is read while the data file is open. The block then closes the data file
    // before the index file is opened.
    page_size = data_file.ReadInt32(data::kHdrIndexPageSize);
    BreakChecksumAndCount(data_file, table);
  }
  TFilePatch index_file(base + index_ext, table);
  MisdirectIndexEntry(index_file, page_size, table);
}

}  // namespace varnex::demo
