// The header checks of verify and repair on the BLOB file
// (TBlobFile::RepairHeader). Rules kept:
//  1. The block count is taken from the file size: (size - 512) div block
//     size; a trailing partial block is reported and, in repair, cut off.
//  2. The free block pointer is sound when it is 0, or when the file holds
//     blocks and it names one of them.
//  3. Verify changes nothing; repair fixes the header image and marks it
//     for writing.
#include "engine/blob/blob_file.h"
#include "engine/data/repair_support.h"

namespace varnex {

bool TBlobFile::RepairHeader(TMaintenanceLog* log, bool verify) {
  bool sound = true;
  auto finding = [&](const std::string& line) {
    sound = false;
    ReportFinding(log, verify, line);
  };
  const int64_t data_start = HeaderSize();
  int64_t file_size = GetFileSize();
  // 1. A trailing partial block.
  if (file_size > data_start && (file_size - data_start) % block_size_ != 0) {
    finding("BLOB blocks not aligned on even block size boundaries");
    if (!verify) {
      file_size -= (file_size - data_start) % block_size_;
      CutFile(*this, file_size);
    }
  }
  const int64_t blocks = file_size > data_start ? (file_size - data_start) / block_size_ : 0;
  // 2. Block count.
  if (header_.next_block != blocks + 1) {
    finding("Physical BLOB block count not correct");
    if (!verify) header_.next_block = static_cast<int32_t>(blocks + 1);
  }
  // 3. Free block pointer.
  const bool valid_free = header_.free_head == 0 || (blocks > 0 && header_.free_head >= 1 && header_.free_head <= blocks);
  if (!valid_free) {
    finding("Invalid free BLOB block pointer in header");
    if (!verify) header_.free_head = 0;
  }
  // 4.
  if (!verify) SetHeaderChanged();
  return sound;
}

}  // namespace varnex
