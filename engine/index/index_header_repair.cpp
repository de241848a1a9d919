// The header checks of verify and repair on the index file
// (TIndexFile::RepairHeader). Rules kept:
//  1. A page pointer is sound when it is 0, or when the file holds pages
//     and it names one of them (1..next page - 1).
//  2. Slots 0..count are checked in order, then the text index (slot 31).
//     Key fields are walked in list order; an entry that names no usable
//     field is reported and, in repair, removed by moving the rest of the
//     list down (with its descending flag). The list ends at a 0 followed
//     by a 0 (KeyFieldListEnd); a non-zero entry after that end is stray,
//     reported and cleared, since the open-time check refuses it. Key size and key field count
//     are compared with the list as repair leaves it, in both modes, so
//     that verify and repair report the same lines.
//  3. A key field adds its field key size + 1 (RecordID 5, RecordHash 17):
//     the same count the open-time check and index creation use.
//  4. Indexes whose key size cannot be kept are removed in repair, from the
//     highest slot down, after all slots were checked.
//  5. Verify changes nothing; repair marks header and descriptors for
//     writing. Invalid page pointers are set to 0 in repair; the index
//     rebuild that follows renews them.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/collation/key_layout.h"
#include "engine/data/repair_support.h"
#include "engine/index/index_file.h"
#include "engine/index/index_names.h"

namespace varnex {

using namespace index;

namespace {

constexpr uint8_t kStringType = 1;
constexpr uint8_t kBlobType = 3;
constexpr uint8_t kMemoSubtype = 22;
constexpr uint32_t kRecordIdKeyPart = kRecordIdKeySize + 1;
constexpr uint32_t kRecordHashKeyPart = kRecordHashKeySize + 1;
constexpr const char* kFieldRemoved = ", error fixed and field removed from index";
constexpr const char* kIndexRemoved = ", error fixed and index removed";

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool ValidNameStart(const std::string& trimmed) {
  if (trimmed.empty()) return false;
  const auto c = static_cast<uint8_t>(UpperAscii(trimmed[0]));
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// Removes entry `at` of the key field list, moving the rest down.
void RemoveKeyField(TIndexDescriptor& d, int at) {
  for (int i = at; i + 1 < kMaxKeyFields; ++i) {
    d.field_numbers[i] = d.field_numbers[i + 1];
    d.field_descending[i] = d.field_descending[i + 1];
  }
  d.field_numbers[kMaxKeyFields - 1] = 0;
  d.field_descending[kMaxKeyFields - 1] = 0;
}

// The header checks, phase by phase: the free page pointer, each primary
// and secondary index (its name or definition, its compression, its key
// fields and key size, its counts and page pointers), then the text index.
// The indexes whose key size cannot be kept are collected for removal.
class TIndexHeaderRepair {
 public:
  TIndexHeaderRepair(TIndexHeader& header, std::array<TIndexDescriptor, kSlotCount>& descriptors,
                     const TIndexFileOwner& owner, uint32_t page_size, TMaintenanceLog* log,
                     bool verify)
      : header_(header),
        descriptors_(descriptors),
        owner_(owner),
        page_size_(page_size),
        log_(log),
        verify_(verify) {}

  // True when nothing was found.
  bool Run() {
    FreePagePhase();
    for (int slot = 0; slot <= header_.secondary_count; ++slot) IndexPhase(slot);
    TextIndexPhase();
    return sound_;
  }
  // Slots whose index repair removes, lowest first.
  const std::vector<int>& Removals() const { return removals_; }

 private:
  void Finding(const std::string& line) {
    sound_ = false;
    ReportFinding(log_, verify_, line);
  }
  bool ValidPage(uint32_t page) const {
    return page == 0 || (header_.next_page > 1 && page <= header_.next_page - 1);
  }
  // Key size + 1 of a usable key field, or 0 when the number names none.
  uint32_t KeyPart(int16_t number, bool text_index) const;
  // Walks the key field list (rule 2); returns the field part and the
  // number of entries. The end of the list is found again after each
  // removal; non-zero entries past it are stray and are cleared in repair.
  std::pair<uint32_t, int> WalkKeyFields(TIndexDescriptor& d, const std::string& name,
                                         bool text_index);
  void InvalidKeyField(int16_t number, const std::string& name);
  // The key field count and the two page pointers of a slot.
  void CheckTail(TIndexDescriptor& d, const std::string& name, int slot, int entries);

  void FreePagePhase();
  void IndexPhase(int slot);
  void SecondaryName(TIndexDescriptor& d, int slot);
  void PrimaryDefinition(TIndexDescriptor& d);
  void KeySize(TIndexDescriptor& d, int slot);
  void TextIndexPhase();

  TIndexHeader& header_;
  std::array<TIndexDescriptor, kSlotCount>& descriptors_;
  const TIndexFileOwner& owner_;
  uint32_t page_size_;
  TMaintenanceLog* log_;
  bool verify_;
  bool sound_ = true;
  std::vector<int> removals_;
};

uint32_t TIndexHeaderRepair::KeyPart(int16_t number, bool text_index) const {
  if (!text_index && number == kRecordIdField) return kRecordIdKeyPart;
  if (!text_index && number == kRecordHashField) return kRecordHashKeyPart;
  const data::TFieldDef* def = number > 0 ? owner_.FieldDef(number) : nullptr;
  if (def == nullptr) return 0;
  if (text_index) {
    const bool text_field = def->type == kStringType ||
                            (def->type == kBlobType && def->sub_type == kMemoSubtype);
    return text_field ? 1 : 0;
  }
  const std::optional<uint16_t> size = KeyValueSize(def->type, def->physical_size);
  return size ? *size + 1u : 0;
}

void TIndexHeaderRepair::InvalidKeyField(int16_t number, const std::string& name) {
  sound_ = false;
  const std::string line = "Invalid field number " + std::to_string(number) + " in index " + name;
  ReportFinding(log_, verify_, line, line + kFieldRemoved);
}

std::pair<uint32_t, int> TIndexHeaderRepair::WalkKeyFields(TIndexDescriptor& d,
                                                           const std::string& name,
                                                           bool text_index) {
  uint32_t part = 0;
  int entries = 0;
  int i = 0;
  while (i < KeyFieldListEnd(d)) {
    const int16_t number = d.field_numbers[i];
    const uint32_t size = number == 0 ? 0 : KeyPart(number, text_index);
    if (size != 0) {
      part += size;
      ++entries;
      ++i;
      continue;
    }
    InvalidKeyField(number, name);
    if (verify_) {
      ++i;
    } else {
      RemoveKeyField(d, i);
    }
  }
  for (int j = KeyFieldListEnd(d); j < kMaxKeyFields; ++j) {
    if (d.field_numbers[j] == 0) continue;
    InvalidKeyField(d.field_numbers[j], name);
    if (!verify_) {
      d.field_numbers[j] = 0;
      d.field_descending[j] = 0;
    }
  }
  return {part, entries};
}

void TIndexHeaderRepair::CheckTail(TIndexDescriptor& d, const std::string& name, int slot,
                                   int entries) {
  if (d.field_count != entries) {
    Finding("Invalid key field count of " + std::to_string(d.field_count) + " for index " + name);
    if (!verify_) d.field_count = static_cast<uint8_t>(entries);
  }
  if (!ValidPage(header_.root_pages[slot])) {
    Finding("Invalid root page pointer for index " + name);
    if (!verify_) header_.root_pages[slot] = 0;
  }
  if (!ValidPage(header_.param_pages[slot])) {
    Finding("Invalid data root page pointer for index " + name);
    if (!verify_) header_.param_pages[slot] = 0;
  }
}

void TIndexHeaderRepair::FreePagePhase() {
  if (!ValidPage(header_.first_free_page)) {
    Finding("Invalid free index page pointer");
    if (!verify_) header_.first_free_page = 0;
  }
}

void TIndexHeaderRepair::IndexPhase(int slot) {
  TIndexDescriptor& d = descriptors_[slot];
  if (slot != kPrimarySlot) {
    SecondaryName(d, slot);
  } else if (!d.name.empty() || !d.unique || d.field_numbers[0] == 0) {
    PrimaryDefinition(d);
  }
  // A compression kind the engine does not know: the keys are rebuilt
  // uncompressed.
  if (d.compression > static_cast<uint8_t>(TCompressionKind::kFull)) {
    Finding(slot == kPrimarySlot ? std::string("Invalid primary index definition")
                                 : "Invalid index definition for index " + d.name);
    if (!verify_) d.compression = static_cast<uint8_t>(TCompressionKind::kNone);
  }
  KeySize(d, slot);
}

void TIndexHeaderRepair::SecondaryName(TIndexDescriptor& d, int slot) {
  if (!ValidNameStart(TrimIndexName(d.name))) {
    Finding("Invalid index name for index " + d.name);
    if (!verify_) d.name = FirstChars("_" + d.name, kMaxIndexNameLength);
  }
  if (d.name.size() > kMaxIndexNameLength) {
    Finding("Invalid index name (too long) for index " + d.name);
    if (!verify_) d.name = FirstChars(d.name, kMaxIndexNameLength);
  }
  // The later of two equal names is the duplicate.
  bool duplicate = false;
  for (int other = 1; other < slot && !duplicate; ++other) {
    duplicate = SameIndexName(descriptors_[other].name, d.name);
  }
  if (duplicate) {
    Finding("Duplicate index name for index " + d.name);
    if (!verify_) d.name = FirstChars("_" + d.name, kMaxIndexNameLength);
  }
}

void TIndexHeaderRepair::PrimaryDefinition(TIndexDescriptor& d) {
  Finding("Invalid primary index definition");
  if (verify_) return;
  const bool no_key = d.field_numbers[0] == 0;
  d.name.clear();
  d.unique = true;
  if (no_key) {
    d.field_numbers.fill(0);
    d.field_numbers[0] = kRecordIdField;
    d.field_count = 1;
    d.key_length = kDefaultPrimaryKeyLength;
    d.compression = static_cast<uint8_t>(TCompressionKind::kNone);
    d.field_descending.fill(0);
    d.descending = false;
    d.case_insensitive = false;
    d.no_counts = false;
  }
}

void TIndexHeaderRepair::KeySize(TIndexDescriptor& d, int slot) {
  const uint32_t max_part = std::min<uint32_t>(
      index::kMaxKeyFieldPart, (page_size_ - kPageHeaderSize) / kKeyFieldPartPageDivisor);
  const std::string name = d.name;
  auto [part, entries] = WalkKeyFields(d, name, /*text_index=*/false);
  if (part == 0 || part > max_part) {
    sound_ = false;
    const std::string line = "Invalid key size of " + std::to_string(part) + " for index " + name;
    ReportFinding(log_, verify_, line, line + kIndexRemoved);
    removals_.push_back(slot);
  } else {
    const uint32_t key_length = part + (d.unique ? 0 : kRecordIdSuffixSize);
    if (d.key_length != key_length) {
      Finding("Invalid key size of " + std::to_string(d.key_length) + " for index " + name);
      if (!verify_) d.key_length = static_cast<uint16_t>(key_length);
    }
  }
  CheckTail(d, name, slot, entries);
}

void TIndexHeaderRepair::TextIndexPhase() {
  TIndexDescriptor& text = descriptors_[index::kTextIndexSlot];
  if (!SameIndexName(text.name, kTextIndexName) || text.key_length != kTextIndexKeyLength ||
      text.Compression() != TCompressionKind::kFull || !text.no_counts) {
    Finding("Invalid index definition for index " + text.name);
    if (!verify_) {
      text.name = kTextIndexName;
      text.key_length = kTextIndexKeyLength;
      text.compression = static_cast<uint8_t>(TCompressionKind::kFull);
      text.no_counts = true;
    }
  }
  const std::string name = text.name;
  const int entries = WalkKeyFields(text, name, /*text_index=*/true).second;
  CheckTail(text, name, index::kTextIndexSlot, entries);
}

}  // namespace

bool TIndexFile::RepairHeader(TMaintenanceLog* log, bool verify) {
  // A secondary index count past the limit was cut at open to the slots in
  // use (which repair writes below).
  const bool count_sound = damaged_secondary_count_ == 0;
  if (!count_sound) {
    ReportFinding(log, verify,
                  "Invalid index count of " + std::to_string(damaged_secondary_count_) + " in index header");
    if (!verify) damaged_secondary_count_ = 0;
  }
  TIndexHeaderRepair run(header_, descriptors_, *index_owner_, page_size_, log, verify);
  const bool sound = run.Run() && count_sound;
  // Removals, highest slot first, so lower slot numbers stay put.
  if (!verify) {
    const std::vector<int>& removals = run.Removals();
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) DeleteIndex(*it);
    header_changed_ = true;
    descriptors_changed_ = true;
  }
  return sound;
}

}  // namespace varnex
