// TPage: the cache buffer of one index page. The cache keeps the plain page
// image in Data(); the decoded entries (TPageContent) are what the tree
// works on.
//
// Invariants:
//  1. After LoadFromDisk the entries are decoded from the (decrypted) image
//     with the key parameters of Slot(); a damaged image leaves the page
//     empty with DecodeFailed() set, and TIndexFile raises 8965 when it is
//     fetched. LoadFromDisk itself never throws.
//  2. SaveToDisk encodes the entries into Data() and copies them out,
//     encrypting the copy only.
//  3. Clear(slot) zero-fills the image and initialises the entries for the
//     slot's descriptor (0..31).
#pragma once

#include <cstdint>

#include "engine/file/buffer.h"
#include "engine/index/page_content.h"

namespace varnex {

class TIndexFile;

class TPage final : public TBuffer, public TPageContent {
 public:
  explicit TPage(TIndexFile& file);

  void Assign(const TBuffer& other) override;
  void SetData(const uint8_t* source) override;
  void GetData(uint8_t* destination) const override;
  void Clear(int32_t index_number) override;
  void LoadFromDisk(const uint8_t* source) override;
  void SaveToDisk(uint8_t* destination) override;

  int32_t Slot() const { return slot_; }
  bool DecodeFailed() const { return decode_failed_; }
  // Takes the key parameters of `slot` and decodes Data() again.
  void Redecode(int32_t slot);

 private:
  void DecodeImage();

  TIndexFile* index_file_;
  int32_t slot_ = 0;
  bool decode_failed_ = false;
};

}  // namespace varnex
