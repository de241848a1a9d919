// The open-time header check of the index file (TIndexFile::VerifyHeader):
//  1. every page reference (first free page, roots, first parameter pages)
//     is 0 or names an allocated page;
//  2. slots 0..count describe valid indexes over existing, non-BLOB fields,
//     with a key length that matches their fields and the page size;
//  3. slot 31 is the text index over string and memo fields.
// Every violation raises 8961.
#include "varnex/error_codes.h"
#include "engine/collation/key_layout.h"
#include "engine/index/index_file.h"
#include "engine/index/index_names.h"

namespace varnex {

using namespace index;

namespace {

constexpr uint8_t kStringType = 1;
constexpr uint8_t kBlobType = 3;
constexpr uint8_t kMemoSubtype = 22;

// A 0 inside the key field list (a gap) or a non-zero entry after its end:
// the header repair reports and removes both.
bool HasStrayKeyField(const TIndexDescriptor& d) {
  const int end = KeyFieldListEnd(d);
  for (int i = 0; i < kMaxKeyFields; ++i) {
    if ((i < end) == (d.field_numbers[i] == 0)) return true;
  }
  return false;
}

}  // namespace

void TIndexFile::VerifyHeader() {
  const uint32_t last_page = header_.next_page > 0 ? header_.next_page - 1 : 0;
  auto valid_ref = [&](uint32_t page) { return page == 0 || (header_.next_page > 1 && page <= last_page); };

  if (header_.secondary_count > kMaxSecondaryIndexes || !valid_ref(header_.first_free_page)) Raise(VARNEX_HEADERCORRUPT);
  const uint32_t max_part = std::min<uint32_t>(index::kMaxKeyFieldPart, (page_size_ - kPageHeaderSize) / kKeyFieldPartPageDivisor);

  for (int slot = 0; slot <= header_.secondary_count; ++slot) {
    const TIndexDescriptor& d = descriptors_[slot];
    if (slot == kPrimarySlot) {
      if (!d.name.empty() || !d.unique || d.field_numbers[0] == 0) Raise(VARNEX_HEADERCORRUPT);
    } else {
      if (!ValidIndexName(d.name)) Raise(VARNEX_HEADERCORRUPT);
      for (int other = 1; other < slot; ++other) {
        if (SameIndexName(descriptors_[other].name, d.name)) Raise(VARNEX_HEADERCORRUPT);
      }
    }
    if (d.field_count < 1 || d.field_count > kMaxKeyFields || d.compression > 3) Raise(VARNEX_HEADERCORRUPT);
    if (HasStrayKeyField(d)) Raise(VARNEX_HEADERCORRUPT);
    uint32_t part = 0;
    for (int i = 0; i < KeyFieldListEnd(d); ++i) {
      const int16_t number = d.field_numbers[i];
      if (number == kRecordIdField) {
        part += kRecordIdKeySize + 1;
      } else if (number == kRecordHashField) {
        part += kRecordHashKeySize + 1;
      } else {
        const data::TFieldDef* def = number > 0 ? index_owner_->FieldDef(number) : nullptr;
        if (def == nullptr || def->type == kBlobType) Raise(VARNEX_HEADERCORRUPT);
        const std::optional<uint16_t> size = KeyValueSize(def->type, def->physical_size);
        if (!size) Raise(VARNEX_HEADERCORRUPT);
        part += *size + 1u;
      }
    }
    if (part < 1 || part > max_part) Raise(VARNEX_HEADERCORRUPT);
    // The stored key length must be the one the fields give, or keys built
    // from records would not fit the pages.
    if (d.key_length != part + (d.unique ? 0 : kRecordIdSuffixSize)) Raise(VARNEX_HEADERCORRUPT);
    if (!valid_ref(header_.root_pages[slot]) || !valid_ref(header_.param_pages[slot])) Raise(VARNEX_HEADERCORRUPT);
  }

  const TIndexDescriptor& text = descriptors_[index::kTextIndexSlot];
  if (text.field_count > kMaxKeyFields || !SameIndexName(text.name, kTextIndexName) || text.key_length != kTextIndexKeyLength ||
      text.Compression() != TCompressionKind::kFull || !text.no_counts) {
    Raise(VARNEX_HEADERCORRUPT);
  }
  if (HasStrayKeyField(text)) Raise(VARNEX_HEADERCORRUPT);
  for (int i = 0; i < KeyFieldListEnd(text); ++i) {
    const int16_t number = text.field_numbers[i];
    const data::TFieldDef* def = number > 0 ? index_owner_->FieldDef(number) : nullptr;
    if (def == nullptr) Raise(VARNEX_HEADERCORRUPT);
    const bool text_field = def->type == kStringType || (def->type == kBlobType && def->sub_type == kMemoSubtype);
    if (!text_field) Raise(VARNEX_HEADERCORRUPT);
  }
  if (!valid_ref(header_.root_pages[index::kTextIndexSlot]) || !valid_ref(header_.param_pages[index::kTextIndexSlot])) Raise(VARNEX_HEADERCORRUPT);
}

}  // namespace varnex
