// Index page buffer: decode on load, encode on write-back.
#include "engine/index/page.h"

#include <span>

#include "engine/base/errors.h"
#include "engine/index/index_file.h"

namespace varnex {

// Connects the file cache to the decoded entries. A load decrypts the image in Data() and decodes
// it with the key parameters of the current slot. A save encodes the entries back into Data(),
// copies the result out, and encrypts only the copy. DecodeImage catches decode errors, so a
// damaged image leaves the page empty and flagged instead of throwing.
TPage::TPage(TIndexFile& file) : TBuffer(file), index_file_(&file) {}

void TPage::Assign(const TBuffer& other) {
  TBuffer::Assign(other);
  if (const auto* page = dynamic_cast<const TPage*>(&other)) {
    // The decoded entries, slot and failure flag are copied only when the source is also a TPage.
    // A plain TBuffer source leaves them unchanged.
    static_cast<TPageContent&>(*this) = static_cast<const TPageContent&>(*page);
    slot_ = page->slot_;
    decode_failed_ = page->decode_failed_;
  }
}

void TPage::SetData(const uint8_t* source) {
  TBuffer::SetData(source);
  DecodeImage();
  // The page is marked dirty so the image set from outside is written back.
  SetDirty(true);
}

void TPage::GetData(uint8_t* destination) const {
  Encode(destination);
}

void TPage::Clear(int32_t index_number) {
  TBuffer::Clear(index_number);
  // Index numbers outside 0..kSlotCount - 1, negative ones included, fall back to the text index
  // slot.
  slot_ = index_number >= 0 && index_number < index::kSlotCount ? index_number : index::kTextIndexSlot;
  decode_failed_ = false;
  Init(TPageFormat::ForIndex(static_cast<uint32_t>(index_file_->UnitSize()), index_file_->Descriptor(slot_)));
}

void TPage::LoadFromDisk(const uint8_t* source) {
  TBuffer::LoadFromDisk(source);
  if (index_file_->Owner().Encrypted()) {
    index_file_->Owner().DecryptBuffer(std::span<uint8_t>(Data(), static_cast<size_t>(UnitSize())));
  }
  DecodeImage();
}

void TPage::SaveToDisk(uint8_t* destination) {
  // Data() is encoded first, so the base copy carries the current entries. Encryption applies to
  // the destination only, which keeps Data() plain.
  Encode(Data());
  TBuffer::SaveToDisk(destination);
  if (index_file_->Owner().Encrypted()) {
    index_file_->Owner().EncryptBuffer(std::span<uint8_t>(destination, static_cast<size_t>(UnitSize())));
  }
}

void TPage::Redecode(int32_t slot) {
  slot_ = slot;
  DecodeImage();
}

void TPage::DecodeImage() {
  Init(TPageFormat::ForIndex(static_cast<uint32_t>(index_file_->UnitSize()), index_file_->Descriptor(slot_)));
  decode_failed_ = false;
  try {
    Decode(Data(), index_file_->Owner().TableName());
  } catch (const EVARNEXEngineError&) {
    // Re-initialising with the same format drops any entries decoded before the failure.
    Init(Format());
    decode_failed_ = true;
  }
}

}  // namespace varnex
